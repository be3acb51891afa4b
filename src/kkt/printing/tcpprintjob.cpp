#include "kkt/printing/tcpprintjob.h"

#include <QDebug>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Printing {

void TcpPrintPlan::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!steps.isEmpty() && steps.last().kind == TcpPrintStep::Write)
        steps.last().bytes.append(bytes);
    else
        steps.append(TcpPrintStep::write(bytes));
}

QByteArray TcpPrintPlan::bytes() const
{
    QByteArray all;
    for (const TcpPrintStep &step : steps)
        if (step.kind == TcpPrintStep::Write)
            all.append(step.bytes);
    return all;
}

TcpPrintJob::TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs)
    , m_takeTimeoutMs(connectTimeoutMs > 0 ? connectTimeoutMs : defaultTakeTimeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TcpPrintJob::onTimer);
    connect(&m_poll, &QTimer::timeout, this, &TcpPrintJob::onPoll);
}

TcpPrintJob::~TcpPrintJob()
{
    if (!m_done)
        finishFailed(Interrupted);
}

void TcpPrintJob::start()
{
    if (m_phase != Phase::Idle)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TcpPrintJob::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpPrintJob::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpPrintJob::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpPrintJob::onBytesWritten);
    m_phase = Phase::Connecting;
    m_timer.start(qMax(0, m_connectTimeoutMs));
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpPrintJob::run(const TcpPrintPlan &plan)
{
    if (m_done || m_running)
        return;
    if (!plan.ok) {
        finishFailed(NotPrintable);
        return;
    }
    m_running = true;
    m_steps = plan.steps;
    if (m_phase == Phase::Open)
        next();
}

void TcpPrintJob::fail()
{
    finishFailed(Interrupted);
}

bool TcpPrintJob::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString TcpPrintJob::failureText() const
{
    return failureText(m_failure, m_failureDetail);
}

QString TcpPrintJob::failureText(Failure failure, const QString &detail)
{
    switch (failure) {
    case NoFailure: return QString();
    case Refused: return tr("соединение отклонено");
    case NoAnswer: return tr("нет ответа");
    case HostNotFound: return tr("адрес не найден");
    case ClosedEarly: return tr("соединение закрыто до того, как принтер принял документ");
    case NotTaking: return tr("принтер не принимает данные");
    case NotPrintable: return tr("документ нельзя напечатать на этом принтере");
    case Interrupted: return tr("печать прервана");
    case NetworkError: break;
    }
    return tr("ошибка сети: %1").arg(detail);
}

void TcpPrintJob::onConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_timer.stop();
    m_phase = Phase::Open;
    emit connected();
    if (m_running && m_phase == Phase::Open)
        next();
}

void TcpPrintJob::onSocketError()
{
    if (m_done || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    qWarning().noquote() << Q_FUNC_INFO << "PosPrinter TcpSocket onError. error:" << error << m_socket->errorString()
                         << m_host << m_port;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: finishFailed(Refused); break;
    case QAbstractSocket::HostNotFoundError: finishFailed(HostNotFound); break;
    case QAbstractSocket::SocketTimeoutError:
        finishFailed(m_phase == Phase::Connecting ? NoAnswer : NetworkError, m_socket->errorString());
        break;
    case QAbstractSocket::RemoteHostClosedError: finishFailed(ClosedEarly); break;
    default: finishFailed(NetworkError, m_socket->errorString()); break;
    }
}

void TcpPrintJob::onDisconnected()
{
    if (m_done)
        return;
    qWarning().noquote() << Q_FUNC_INFO << "printer connection closed by the printer" << m_host << m_port;
    finishFailed(ClosedEarly);
}

void TcpPrintJob::onBytesWritten()
{
    if (m_phase != Phase::Draining && m_phase != Phase::Flushing)
        return;
    const qint64 left = m_socket->bytesToWrite();
    if (left > 0) {
        // The printer takes bytes: its time-out starts again.
        if (left < m_toWrite) {
            m_toWrite = left;
            m_timer.start(m_takeTimeoutMs);
        }
        return;
    }
    m_timer.stop();
    if (m_phase == Phase::Flushing) {
        settle();
        return;
    }
    m_phase = Phase::Open;
    next();
}

void TcpPrintJob::onTimer()
{
    switch (m_phase) {
    case Phase::Connecting:
        qWarning().noquote() << Q_FUNC_INFO << "printer connection timed out" << m_host << m_port;
        finishFailed(NoAnswer);
        break;
    case Phase::Draining:
    case Phase::Flushing:
        qWarning().noquote() << Q_FUNC_INFO << "printer did not take the bytes in time" << m_host << m_port
                             << "left:" << m_socket->bytesToWrite();
        finishFailed(NotTaking);
        break;
    case Phase::Pausing:
        m_phase = Phase::Open;
        next();
        break;
    default:
        break;
    }
}

void TcpPrintJob::next()
{
    while (!m_done && m_phase == Phase::Open) {
        if (m_steps.isEmpty()) {
            m_phase = Phase::Flushing;
            m_toWrite = m_socket->bytesToWrite();
            if (m_toWrite == 0)
                settle();
            else
                m_timer.start(m_takeTimeoutMs);
            return;
        }
        const TcpPrintStep step = m_steps.takeFirst();
        switch (step.kind) {
        case TcpPrintStep::Write:
            if (!isConnected() || m_socket->write(step.bytes) != step.bytes.size()) {
                qWarning().noquote() << Q_FUNC_INFO << "write to the printer failed" << m_host << m_port;
                finishFailed(ClosedEarly);
                return;
            }
            break;
        case TcpPrintStep::Drain:
            m_toWrite = m_socket->bytesToWrite();
            if (m_toWrite > 0) {
                m_phase = Phase::Draining;
                m_timer.start(qMax(step.ms, m_takeTimeoutMs));
            }
            break;
        case TcpPrintStep::Pause:
            if (step.ms > 0) {
                m_phase = Phase::Pausing;
                m_timer.start(step.ms);
            }
            break;
        }
    }
}

void TcpPrintJob::settle()
{
    // The connection goes on under a descriptor of the job's own; the
    // socket object is let go without touching the connection, so that its
    // reading cannot take the printer's end (or reset) away from the job.
    const int fd = ::dup(int(m_socket->socketDescriptor()));
    if (fd < 0) {
        finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_fd = fd;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_phase = Phase::Acking;
    m_unacked = -1;
    m_deadline = QDeadlineTimer(m_takeTimeoutMs);
    m_poll.start(settlePollMs);
    onPoll();
}

void TcpPrintJob::onPoll()
{
    if (m_done || m_fd < 0)
        return;
    // What the printer sent: its status bytes are dropped; 0 is its end of
    // the connection, an error its reset.
    bool ended = false;
    int error = 0;
    for (int reads = 0; reads < 64; ++reads) {
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0) {
            ended = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errno;
        break;
    }
    if (!error) {
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0)
            error = pending;
    }
    if (error) {
        qWarning().noquote() << Q_FUNC_INFO << "printer connection reset" << m_host << m_port << std::strerror(error);
        if (error == ECONNRESET || error == EPIPE)
            finishFailed(ClosedEarly);
        else
            finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }

    if (m_phase == Phase::Closing) {
        // Every byte was taken; the printer ends its side, or keeps it open.
        if (ended || m_deadline.hasExpired())
            finish(true);
        return;
    }

    int unacked = 0;
    if (::ioctl(m_fd, SIOCOUTQ, &unacked) < 0) {
        finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (unacked == 0) {
        if (ended) {
            finish(true);
            return;
        }
        ::shutdown(m_fd, SHUT_WR);
        m_phase = Phase::Closing;
        m_deadline = QDeadlineTimer(m_closeWaitMs);
        return;
    }
    if (ended) {
        qWarning().noquote() << Q_FUNC_INFO << "printer closed the connection with bytes not taken" << m_host << m_port
                             << "left:" << unacked;
        finishFailed(ClosedEarly);
        return;
    }
    if (m_unacked < 0 || unacked < m_unacked) {
        m_unacked = unacked;
        m_deadline = QDeadlineTimer(m_takeTimeoutMs);
        return;
    }
    if (m_deadline.hasExpired()) {
        qWarning().noquote() << Q_FUNC_INFO << "printer did not take the bytes in time" << m_host << m_port
                             << "left:" << unacked;
        finishFailed(NotTaking);
    }
}

void TcpPrintJob::finishFailed(Failure failure, const QString &detail)
{
    if (m_done)
        return;
    m_failure = failure;
    m_failureDetail = detail;
    finish(false);
}

void TcpPrintJob::finish(bool ok)
{
    if (m_done)
        return;
    m_done = true;
    m_phase = Phase::Done;
    m_timer.stop();
    m_poll.stop();
    if (ok) {
        m_failure = NoFailure;
        m_failureDetail.clear();
    }
    if (m_socket) {
        m_socket->disconnect(this);
        if (ok)
            m_socket->close();
        else
            m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_fd >= 0) {
        if (!ok) {
            // A failed job lets the printer go at once.
            const linger reset{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(m_fd);
        m_fd = -1;
    }
    emit finished(ok);
}

} // namespace Printing
