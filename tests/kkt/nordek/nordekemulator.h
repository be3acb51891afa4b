#pragma once

// A scripted Nordek register for the tests: it takes the program's commands
// over a pseudo-terminal pair (framed: STX, length, payload, ETX, check
// byte) or over TCP on 127.0.0.1 (pieces of 535 bytes joined by ETB),
// logs each command's text, and answers by the command's text (a set
// answer, else "<OK/>"). On demand it answers with a bad check byte, with
// noise before the frame, in two writes (a split frame, two TCP segments),
// or not at all.
//
//   NordekEmulator kkt;
//   kkt.answers["<GET VER='?' />"] = "<OK VER='1.2' SERIAL='42'/>";
//   kkt.faults["<PRINT/>"] = NordekEmulator::Fault::Silence;
//   QVERIFY(kkt.listenTcp());            // or kkt.startSerial()
//
// Everything runs on the test's thread, driven by its event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordektcpdriver.h"
#include "ptypair.h"

namespace nordektest {

class NordekEmulator
{
public:
    enum class Fault {
        None,
        // The check byte of the answer frame is wrong.
        BadCheck,
        // Bytes without STX before the frame.
        Noise,
        // Noise, then the frame in two writes 40 ms apart.
        SplitAfterNoise,
        // The TCP answer in two segments 40 ms apart.
        TwoSegments,
        // No answer at all.
        Silence,
        // TCP: the connection is closed instead of an answer.
        Hangup,
    };

    NordekEmulator() = default;
    ~NordekEmulator() { stopTcp(); }
    NordekEmulator(const NordekEmulator &) = delete;
    NordekEmulator &operator=(const NordekEmulator &) = delete;

    // Answers by exact command text; a command without one gets "<OK/>".
    QHash<QString, QString> answers;
    // Asked before `answers` when set; a null text falls through.
    std::function<QString(const QString &command)> responder;
    // Misbehaviour for one command text, and for every command.
    QHash<QString, Fault> faults;
    Fault faultForAll = Fault::None;
    // The commands received, in order, as decoded text.
    QStringList commands;
    // The TCP segments received, as they arrived.
    QList<QByteArray> tcpSegments;
    // Called after each command was received (before it is answered).
    std::function<void(const QString &command)> onCommand;

    // --- serial ---------------------------------------------------------------
    bool startSerial()
    {
        m_pty = std::make_unique<ptytest::PtyPair>();
        if (!m_pty->isValid())
            return false;
        m_poll = std::make_unique<QTimer>();
        QObject::connect(m_poll.get(), &QTimer::timeout, [this] {
            const QByteArray bytes = m_pty->receive(0);
            if (!bytes.isEmpty())
                serialBytes(bytes);
        });
        m_poll->start(5);
        return true;
    }
    QString serialPath() const { return m_pty ? m_pty->slavePath() : QString(); }
    // Sends raw bytes on the serial line.
    void sendSerial(const QByteArray &bytes) { m_pty->send(bytes); }

    static QByteArray frame(const QByteArray &payload, bool badCheck = false)
    {
        QByteArray out;
        out.append(char(0x02));
        out.append(char(payload.size() & 0xFF));
        out.append(char((payload.size() >> 8) & 0xFF));
        out.append(payload);
        out.append(char(0x03));
        char check = 0;
        for (const char c : std::as_const(out))
            check ^= c;
        out.append(badCheck ? char(check ^ 0x5A) : check);
        return out;
    }

    // --- TCP ------------------------------------------------------------------
    // On 127.0.0.1, or on a loopback address of the test's own.
    bool listenTcp(quint16 port = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        m_server = std::make_unique<QTcpServer>();
        if (!m_server->listen(address, port))
            return false;
        m_port = m_server->serverPort();
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                m_clients << socket;
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    const QByteArray segment = socket->readAll();
                    tcpSegments << segment;
                    buffer->append(segment);
                    if (buffer->endsWith(char(0x17)))
                        return;
                    QByteArray joined = *buffer;
                    joined.replace(char(0x17), QByteArray());
                    if (!Nordek::TcpDriver::answerComplete(joined))
                        return;
                    buffer->clear();
                    tcpCommand(socket, joined);
                });
            }
        });
        return true;
    }
    quint16 port() const { return m_port; }
    // The listener and every connection go away.
    void stopTcp()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_clients)) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        m_clients.clear();
        if (m_server)
            m_server->close();
        m_server.reset();
    }
    int connections = 0;

private:
    QString answerFor(const QString &command, Fault &fault)
    {
        fault = faults.value(command, faultForAll);
        if (responder) {
            const QString own = responder(command);
            if (!own.isNull())
                return own;
        }
        return answers.value(command, QStringLiteral("<OK/>"));
    }

    void serialBytes(const QByteArray &bytes)
    {
        m_serialIn += bytes;
        while (true) {
            const qsizetype stx = m_serialIn.indexOf(char(0x02));
            if (stx < 0) {
                m_serialIn.clear();
                return;
            }
            m_serialIn.remove(0, stx);
            if (m_serialIn.size() < 3)
                return;
            const int n = quint8(m_serialIn.at(1)) | (quint8(m_serialIn.at(2)) << 8);
            if (m_serialIn.size() < n + 5)
                return;
            const QByteArray payload = m_serialIn.mid(3, n);
            m_serialIn.remove(0, n + 5);
            const QString command = Nordek::IDriver::fromWindows1251(payload);
            commands << command;
            if (onCommand)
                onCommand(command);
            Fault fault = Fault::None;
            const QByteArray answer = Nordek::IDriver::toWindows1251(answerFor(command, fault));
            const QByteArray noise("\xff\x7f noise \x01");
            switch (fault) {
            case Fault::Silence:
            case Fault::Hangup: break;
            case Fault::BadCheck: m_pty->send(frame(answer, true)); break;
            case Fault::Noise: m_pty->send(noise + frame(answer)); break;
            case Fault::SplitAfterNoise:
            case Fault::TwoSegments: {
                const QByteArray whole = frame(answer);
                const qsizetype half = whole.size() / 2;
                m_pty->send(noise + whole.left(half));
                const QByteArray rest = whole.mid(half);
                QTimer::singleShot(40, [this, rest] {
                    if (m_pty)
                        m_pty->send(rest);
                });
                break;
            }
            case Fault::None: m_pty->send(frame(answer)); break;
            }
        }
    }

    void tcpCommand(QTcpSocket *socket, const QByteArray &bytes)
    {
        const QString command = Nordek::IDriver::fromWindows1251(bytes);
        commands << command;
        if (onCommand)
            onCommand(command);
        Fault fault = Fault::None;
        const QByteArray answer = Nordek::IDriver::toWindows1251(answerFor(command, fault));
        switch (fault) {
        case Fault::Silence: break;
        case Fault::Hangup: socket->abort(); break;
        case Fault::TwoSegments:
        case Fault::SplitAfterNoise: {
            const qsizetype half = answer.size() / 2;
            socket->write(answer.left(half));
            socket->flush();
            const QByteArray rest = answer.mid(half);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(40, [guard, rest] {
                if (guard)
                    guard->write(rest);
            });
            break;
        }
        default: socket->write(answer); break;
        }
    }

    std::unique_ptr<ptytest::PtyPair> m_pty;
    std::unique_ptr<QTimer> m_poll;
    QByteArray m_serialIn;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    quint16 m_port = 0;
};

} // namespace nordektest
