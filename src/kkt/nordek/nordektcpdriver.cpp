/*
 * Sends a register command over TCP and gathers its answer. The write method cuts the command into
 * pieces and sends them at once on an open connection, or starts connecting and leaves them in
 * m_pieces for onSocketConnected. Arriving bytes collect in m_received until they form a whole
 * element, then move to m_answer and are announced with readyRead; readAll hands them over and
 * closes the connection. A failed attempt ends in connectFailed and a lost connection in
 * onSocketGone, which ignores closes made through closeOwn.
 */
#include "kkt/nordek/nordektcpdriver.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

namespace {

// The end of the element's name: blank, "/" or ">".
bool nordekNameEnds(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

} // namespace

namespace Nordek {

TcpDriver::TcpDriver(const QString &host, int port, QObject *parent)
    : IDriver(parent)
    , socket(new QTcpSocket(this))
    , m_host(host)
    , m_port(port)
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            connectFailed();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] { onSocketData(); });
    connect(socket, &QTcpSocket::connected, this, [this] { onSocketConnected(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onSocketGone(); });
    connect(socket, &QTcpSocket::errorOccurred, this, &TcpDriver::errorSocket);
}

TcpDriver::~TcpDriver()
{
    // The handlers are detached before the abort, because abort can emit disconnected and would
    // otherwise run onSocketGone on an object that is being destroyed.
    disconnectRequested = true;
    m_connectTimer.stop();
    socket->disconnect(this);
    socket->abort();
}

// The size is measured after conversion, where a Cyrillic letter takes one byte instead of the two
// of UTF-8. A command of 1200 bytes leaves as 536, 536 and 130 bytes: two full pieces with their
// ETB and the rest without one. At exactly 1070 bytes the second piece is the last and gets no
// ETB.
QList<QByteArray> TcpDriver::makeMessage(const QByteArray &command)
{
    QByteArray bytes = toWindows1251(QString::fromUtf8(command));
    bytes.replace('"', '\'');
    if (bytes.size() <= pieceSize)
        return {bytes};
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        QByteArray piece = bytes.mid(at, pieceSize);
        if (at + pieceSize < bytes.size())
            piece.append(char(0x17));
        pieces << piece;
    }
    return pieces;
}

bool TcpDriver::answerComplete(const QByteArray &data)
{
    const qsizetype open = data.indexOf('<');
    if (open < 0)
        return false;
    qsizetype i = open + 1;
    while (i < data.size() && !nordekNameEnds(data.at(i)))
        ++i;
    const QByteArray name = data.mid(open + 1, i - open - 1);
    // Quotes are tracked so that a ">" inside an attribute value does not end the tag: in <OK
    // A='1>0'/> the scan passes the first ">" and stops at the last. Data that ends inside the tag
    // or a value counts as incomplete.
    char quote = 0;
    for (; i < data.size(); ++i) {
        const char c = data.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '>') {
            if (data.at(i - 1) == '/')
                return true;
            return data.indexOf("</" + name + ">", i + 1) >= 0;
        }
    }
    return false;
}

bool TcpDriver::isConnected() const
{
    return socket->state() == QAbstractSocket::ConnectedState;
}

bool TcpDriver::isNull() const
{
    return m_host.isEmpty() && m_port == 0;
}

void TcpDriver::connectToKkt()
{
    if (socket->state() == QAbstractSocket::ConnectedState)
        return;
    beginConnect();
}

void TcpDriver::beginConnect()
{
    // An attempt already under way keeps its own time limit; the pieces now in m_pieces go out
    // when it succeeds.
    if (socket->state() == QAbstractSocket::HostLookupState || socket->state() == QAbstractSocket::ConnectingState)
        return;
    if (socket->state() != QAbstractSocket::UnconnectedState)
        closeOwn(true);
    // The timer starts before the attempt because errorSocket takes a running timer as the sign
    // that a connection attempt is what failed.
    m_connectTimer.start(askTimeout());
    socket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpDriver::onSocketConnected()
{
    m_connectTimer.stop();
    emit connected();
    writePieces();
}

void TcpDriver::connectFailed()
{
    // The waiting pieces are dropped so that a later connection cannot send a command whose
    // attempt has already failed.
    m_connectTimer.stop();
    m_pieces.clear();
    closeOwn(true);
    emit timoutConnect();
}

void TcpDriver::disconnectFromKkt()
{
    // This close does not set m_ownClose, so onSocketGone treats it as a loss. With the pieces
    // cleared first, a command still pending then ends with the time-out answer.
    m_pieces.clear();
    m_connectTimer.stop();
    socket->close();
}

void TcpDriver::write(const QByteArray &command, int length)
{
    // A negative length, or one not below the command's size, means the whole command.
    const QByteArray cut = (length < 0 || length >= command.size()) ? command : command.left(length);
    m_pieces = makeMessage(cut);
    if (socket->state() == QAbstractSocket::ConnectedState)
        writePieces();
    else
        beginConnect();
}

void TcpDriver::writePieces()
{
    // A command that has ended meanwhile is never written.
    if (!commandPending() || m_pieces.isEmpty()) {
        m_pieces.clear();
        return;
    }
    // The list is emptied before sending, since onSocketGone reads an empty list as a command that
    // is no longer waiting for its connection. The commandWritten flag is set before the first
    // write so that onSocketData accepts what follows as the answer.
    const QList<QByteArray> pieces = std::exchange(m_pieces, {});
    commandWritten = true;
    for (const QByteArray &piece : pieces)
        socket->write(piece);
}

void TcpDriver::onSocketData()
{
    noteBytes();
    // Bytes for no waiting command, or that came before its pieces left,
    // are held until the next command is written, which drops them.
    if (!commandPending() || !commandWritten) {
        keepStale(std::exchange(m_received, QByteArray()) + socket->readAll());
        return;
    }
    m_received += socket->readAll();
    // The limit is tested before completeness, so 65,536 bytes are refused even if they hold a
    // whole element.
    if (m_received.size() > maxAnswerBytes) {
        m_received.clear();
        endCurrent(transportError(QCoreApplication::translate("Nordek::ComDriver", "Неверный кадр ответа")));
        return;
    }
    if (!answerComplete(m_received))
        return;
    m_answer = std::exchange(m_received, QByteArray());
    emit readyRead();
}

void TcpDriver::onSocketGone()
{
    if (m_ownClose)
        return;
    emit disconnected();
    // The register went away before its answer: the command has ended, its
    // outcome unknown; it is not sent again.
    if (commandPending() && m_pieces.isEmpty())
        endCurrent(timeoutAnswer());
}

void TcpDriver::readWaiting()
{
    // A wait of zero picks up bytes that have already arrived, which reach onSocketData through
    // readyRead, without blocking the thread.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->waitForReadyRead(0);
}

QByteArray TcpDriver::takeUnread()
{
    QByteArray unread = std::exchange(m_received, QByteArray()) + std::exchange(m_answer, QByteArray());
    if (socket->bytesAvailable() > 0)
        unread += socket->readAll();
    return unread;
}

qint64 TcpDriver::bytesAvailable() const
{
    // Only a complete answer is counted; a partial one in m_received stays invisible to readers.
    return m_answer.size();
}

qint64 TcpDriver::read(char *destination, qint64 maxSize)
{
    // A negative maxSize counts as zero. Unlike readAll, this leaves the connection open, even
    // when it takes the last byte.
    const qint64 count = qMin<qint64>(m_answer.size(), qMax<qint64>(0, maxSize));
    if (count > 0) {
        std::memcpy(destination, m_answer.constData(), size_t(count));
        m_answer.remove(0, count);
    }
    return count;
}

QByteArray TcpDriver::readAll()
{
    const QByteArray answer = std::exchange(m_answer, QByteArray());
    // Every exchange uses a connection of its own.
    closeOwn(false);
    return answer;
}

void TcpDriver::abandonExchange()
{
    m_pieces.clear();
    m_received.clear();
    m_answer.clear();
    m_connectTimer.stop();
    closeOwn(true);
}

void TcpDriver::closeOwn(bool abort)
{
    // Closing can emit disconnected before the call returns, so the flag covers the whole close. A
    // graceful close may stay unfinished while bytes are unsent; the abort then makes sure the
    // socket is unconnected on return.
    m_ownClose = true;
    if (abort)
        socket->abort();
    else if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    }
    m_ownClose = false;
}

void TcpDriver::errorSocket()
{
    qCritical() << "void Nordek::TcpDriver::errorSocket()" << socket->errorString() << int(socket->error());
    // A connection attempt that failed before its time ends here, once the
    // socket has finished reporting.
    if (m_connectTimer.isActive() && socket->state() != QAbstractSocket::ConnectedState) {
        // Stopping the timer keeps the same attempt from being reported a second time when its
        // limit passes.
        m_connectTimer.stop();
        QTimer::singleShot(0, this, [this] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                connectFailed();
        });
    }
}

} // namespace Nordek
