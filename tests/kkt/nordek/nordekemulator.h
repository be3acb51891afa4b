#pragma once

// A scripted Nordek register for the tests: it takes the program's commands
// over a pseudo-terminal pair (framed: STX, length, payload, ETX, check
// byte) or over TCP on 127.0.0.1 (pieces of 535 bytes joined by ETB),
// logs each command's text, and answers by the command's text (a set
// answer, else "<OK/>"; the receipt total "<DO CHECK='TOTAL'/>" with the
// sum of the lines received since the receipt's opening). On demand it
// answers with a bad check byte, with
// noise before the frame, in two writes (a split frame, two TCP segments),
// or not at all.
//
//   NordekEmulator kkt;
//   kkt.answers["<GET VER='?' />"] = "<OK VER='1.2' SERIAL='42'/>";
//   kkt.faults["<PRINT/>"] = NordekEmulator::Fault::Silence;
//   QVERIFY(kkt.listenTcp());            // or kkt.startSerial()
//
// With `stateful` set it is a register that keeps its state (shift,
// document open, its items, total and payment, the documents it made and
// cancelled; a correction is closed by its payment) and answers by it; `ran` lists what it ran. Its
// `subtotalPlain` and `cashClosingWithDocument` make it a register that
// answers the receipt total with a plain "<OK/>" and a cash document's
// closing with the document's data. On the serial line
// a fault relay stands between it and the program (lineFault at the first
// command that `faultAt` matches): the answer twice, a copy of it as the
// next command goes out with every later answer 50 ms late, noise around
// it, the answer held until the next command goes out, the line cut after
// the command ran, the register's power lost before it ran, a refusal;
// beside it the register goes dark for good before the first command that
// `darkFrom` matches.
//
// Everything runs on the test's thread, driven by its event loop.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordekparserhelper.h"
#include "kkt/nordek/nordektcpdriver.h"
#include "ptypair.h"

namespace nordektest {

// Runs the test's event loop until the future has its answer or the time is
// up; true when it has one.
template<typename T>
bool waitFor(const QFuture<T> &future, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished() && future.resultCount() > 0;
}

// What a stateful register holds.
struct NordekRegisterState
{
    struct Document
    {
        // "receipt", "cash", "text", "shift"
        QString kind;
        // A receipt's line names; a text document's texts.
        QStringList items;
        qint64 total = 0;
        int fd = 0;
        // A "<PRINT/>" ran after it.
        bool printed = false;
    };

    // The total answered "<OK/>" (no sum); a cash document's closing
    // answered with its document.
    bool subtotalPlain = false;
    bool cashClosingWithDocument = false;

    bool shiftOpen = false;
    // 0 none, 1 a receipt, 2 a text document.
    int open = 0;
    // The open receipt is a correction: its payment closes it.
    bool correction = false;
    QStringList items;
    qint64 total = 0;
    qint64 paid = 0;
    qint64 cash = 0;
    // The open text document moved cash.
    bool cashMoved = false;
    int fd = 300;
    int check = 0;
    int cancelled = 0;
    QList<Document> documents;
    // The commands it ran (refused ones included), in order.
    QStringList ran;

    QString run(const QString &c)
    {
        using H = Nordek::NordekParserHelper;
        const QString ok = QStringLiteral("<OK/>");
        const auto refuse = [](int n) { return QStringLiteral("<ERROR No='%1'/>").arg(n); };
        if (c.startsWith(QStringLiteral("<GET DOC='0'")))
            return QStringLiteral("<OK STATE='%1' FD='%2'/>").arg(open ? 1 : 0).arg(fd);
        if (c.startsWith(QStringLiteral("<GET INFO='0'")))
            return QStringLiteral("<OK STATE='%1'/>").arg(shiftOpen ? 1 : 0);
        if (c.startsWith(QStringLiteral("<GET")))
            return ok;
        ran << c;
        if (c == QStringLiteral("<Do SHIFT='OPEN'/>")) {
            if (open)
                return refuse(22);
            if (shiftOpen)
                return refuse(20);
            shiftOpen = true;
            documents << Document{QStringLiteral("shift"), {}, 0, ++fd};
            return ok;
        }
        if (c == QStringLiteral("<Do SHIFT='CLOSE'/>")) {
            if (open)
                return refuse(22);
            if (!shiftOpen)
                return refuse(21);
            shiftOpen = false;
            documents << Document{QStringLiteral("shift"), {}, 0, ++fd};
            return ok;
        }
        if (c.startsWith(QStringLiteral("<DO CHECK='OPEN'")) || c.startsWith(QStringLiteral("<DO CHECK='CORR'"))) {
            if (!shiftOpen)
                return refuse(21);
            if (open)
                return refuse(22);
            open = 1;
            correction = c.startsWith(QStringLiteral("<DO CHECK='CORR'"));
            items.clear();
            total = paid = 0;
            return ok;
        }
        if (c.startsWith(QStringLiteral("<ADD Item="))) {
            if (open != 1)
                return refuse(33);
            const double quantity = H::extractAttribute(QStringLiteral("Item"), c).toDouble();
            const qint64 price = H::extractAttribute(QStringLiteral("Price"), c).toLongLong();
            items << H::extractTag(QStringLiteral("Name"), c);
            total += qRound64(quantity * double(price));
            return ok;
        }
        if (c == QStringLiteral("<DO CHECK='BEGIN'/>") || c == QStringLiteral("<DO CHECK='END'/>"))
            return open == 1 ? ok : refuse(33);
        if (c.startsWith(QStringLiteral("<ADD LINE=")))
            return open ? ok : refuse(33);
        if (c == QStringLiteral("<DO CHECK='TOTAL'/>")) {
            if (open != 1)
                return refuse(33);
            return subtotalPlain ? ok : QStringLiteral("<OK TOTAL='%1'/>").arg(total);
        }
        if (c.startsWith(QStringLiteral("<DO CHECK='PAY'"))) {
            if (open != 1)
                return refuse(33);
            paid = H::extractAttribute(QStringLiteral("PA"), c).toLongLong() + H::extractAttribute(QStringLiteral("PB"), c).toLongLong();
            if (paid < total)
                return refuse(121);
            if (correction) {
                open = 0;
                documents << Document{QStringLiteral("receipt"), items, total, ++fd};
            }
            return ok;
        }
        if (c == QStringLiteral("<DO CHECK='TXT'/>")) {
            if (open)
                return refuse(22);
            open = 2;
            cash = 0;
            cashMoved = false;
            items.clear();
            return ok;
        }
        if (c.startsWith(QStringLiteral("<Add CASH="))) {
            if (open != 2)
                return refuse(33);
            cash += H::extractAttribute(QStringLiteral("CASH"), c).toLongLong();
            cashMoved = true;
            return ok;
        }
        if (c.startsWith(QStringLiteral("<ADD FORM=")) && open == 2) {
            items << H::extractTag(QStringLiteral("TEXT"), c);
            return ok;
        }
        if (c == QStringLiteral("<PRINT/>")) {
            if (!documents.isEmpty())
                documents.last().printed = true;
            return ok;
        }
        if (c == QStringLiteral("<DO CHECK='CLOSE'/>")) {
            if (open == 1) {
                if (items.isEmpty())
                    return refuse(42);
                if (paid < total)
                    return refuse(121);
                open = 0;
                documents << Document{QStringLiteral("receipt"), items, total, ++fd};
                return QStringLiteral("<OK CHECK='%1' TOTAL='%2' FD='%3' FP='77%3' DATE='2026-06-01' TIME='12:00:00'/>")
                    .arg(++check)
                    .arg(total)
                    .arg(fd);
            }
            if (open == 2) {
                open = 0;
                if (!cashMoved) {
                    documents << Document{QStringLiteral("text"), items, 0, ++fd};
                    return ok;
                }
                documents << Document{QStringLiteral("cash"), {}, cash, ++fd};
                if (!cashClosingWithDocument)
                    return ok;
                return QStringLiteral("<OK CHECK='%1' TOTAL='0' FD='%2' FP='77%2' DATE='2026-06-01' TIME='12:00:00'/>")
                    .arg(++check)
                    .arg(fd);
            }
            return refuse(37);
        }
        if (c == QStringLiteral("<DO CHECK='CANCEL'/>")) {
            if (!open)
                return refuse(37);
            open = 0;
            ++cancelled;
            return ok;
        }
        return ok;
    }

    int receipts() const
    {
        int n = 0;
        for (const Document &d : documents)
            n += d.kind == QStringLiteral("receipt") ? 1 : 0;
        return n;
    }
};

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

    // The register keeps its state and answers by it.
    bool stateful = false;
    NordekRegisterState reg;

    // The fault relay of the serial line.
    enum class LineFault {
        None,
        // The answer comes twice.
        Twice,
        // A copy of the answer comes as the next command goes out, and the
        // register answers every command after it 50 ms late.
        CopyAhead,
        // Noise before and after the answer.
        NoiseAround,
        // The answer is held until the next command goes out (after the
        // program's time-out).
        Late,
        // The command runs; its answer and everything for cutMs are lost.
        Cut,
        // The register goes dark before it runs the command, for powerMs,
        // and comes back with its state.
        PowerLoss,
        // The register refuses the command (it does not run).
        Refuse,
    };
    LineFault lineFault = LineFault::None;
    std::function<bool(const QString &command)> faultAt;
    bool faultFired = false;
    std::function<bool(const QString &command)> darkFrom;
    int cutMs = 600;
    int powerMs = 600;
    int slowMs = 50;
    // Commands that reached a dark line or register.
    QStringList lost;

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
        if (command.startsWith(QStringLiteral("<DO CHECK='OPEN'")) || command.startsWith(QStringLiteral("<DO CHECK='CORR'"))) {
            m_linesTotal = 0;
        } else if (command.startsWith(QStringLiteral("<ADD Item="))) {
            using H = Nordek::NordekParserHelper;
            m_linesTotal += qRound64(H::extractAttribute(QStringLiteral("Item"), command).toDouble()
                                     * H::extractAttribute(QStringLiteral("Price"), command).toDouble());
        }
        if (responder) {
            const QString own = responder(command);
            if (!own.isNull())
                return own;
        }
        if (stateful && !answers.contains(command))
            return reg.run(command);
        if (command == QStringLiteral("<DO CHECK='TOTAL'/>") && !answers.contains(command))
            return QStringLiteral("<OK TOTAL='%1'/>").arg(m_linesTotal);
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
            if (stateful) {
                relayCommand(command);
                continue;
            }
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

    void sendLater(const QByteArray &bytes, int ms)
    {
        QTimer::singleShot(ms, [this, bytes] {
            if (m_pty)
                m_pty->send(bytes);
        });
    }

    void relayCommand(const QString &command)
    {
        if (!m_clock.isValid())
            m_clock.start();
        if (m_clock.elapsed() < m_darkUntil) {
            lost << command;
            return;
        }
        // What the relay held, and a copy of the last answer, reach the
        // program as its next command goes out.
        if (!m_held.isEmpty())
            m_pty->send(std::exchange(m_held, QByteArray()));
        if (m_copyNext) {
            m_copyNext = false;
            m_slow = true;
            m_pty->send(m_lastFrame);
        }
        commands << command;
        if (onCommand)
            onCommand(command);
        const bool fault = lineFault != LineFault::None && !faultFired && faultAt && faultAt(command);
        if (fault)
            faultFired = true;
        if (fault && lineFault == LineFault::PowerLoss) {
            lost << command;
            m_darkUntil = m_clock.elapsed() + powerMs;
            return;
        }
        if (darkFrom && darkFrom(command)) {
            lost << command;
            m_darkUntil = std::numeric_limits<qint64>::max();
            return;
        }
        QString text;
        if (fault && lineFault == LineFault::Refuse) {
            reg.ran << QStringLiteral("refused:") + command;
            text = QStringLiteral("<ERROR No='34'/>");
        } else {
            text = responder ? responder(command) : QString();
            if (text.isNull())
                text = reg.run(command);
        }
        const QByteArray answer = frame(Nordek::IDriver::toWindows1251(text));
        m_lastFrame = answer;
        const QByteArray noise("\xff\x7f noise \x01");
        if (!fault) {
            if (m_slow)
                sendLater(answer, slowMs);
            else
                m_pty->send(answer);
            return;
        }
        switch (lineFault) {
        case LineFault::Twice: m_pty->send(answer + answer); break;
        case LineFault::CopyAhead:
            m_pty->send(answer);
            m_copyNext = true;
            break;
        case LineFault::NoiseAround: m_pty->send(noise + answer + noise); break;
        case LineFault::Late: m_held = answer; break;
        case LineFault::Cut: m_darkUntil = m_clock.elapsed() + cutMs; break;
        default: m_pty->send(answer); break;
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
        default:
            // On the wire at once, as a register's answer is: not left in
            // this process for a later turn of the event loop.
            socket->write(answer);
            socket->flush();
            break;
        }
    }

    std::unique_ptr<ptytest::PtyPair> m_pty;
    std::unique_ptr<QTimer> m_poll;
    QByteArray m_serialIn;
    // The sum of the lines received since the last receipt opening.
    qint64 m_linesTotal = 0;
    QElapsedTimer m_clock;
    qint64 m_darkUntil = 0;
    QByteArray m_held;
    QByteArray m_lastFrame;
    bool m_copyNext = false;
    bool m_slow = false;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    quint16 m_port = 0;
};

} // namespace nordektest
