/*
 * Sends one print plan over TCP and reports success only once the connection has had every byte
 * acknowledged. start() opens the connection and run() supplies the plan, in either order; next()
 * works through the steps until one has to wait, and a socket signal, the timer or the poll
 * resumes it. After the last step settle() drops the Qt socket and onPoll() watches a duplicated
 * descriptor. m_phase says what the job is waiting for, and every ending goes through finish(),
 * which acts once.
 */
#include "kkt/printing/tcpprintjob.h"

#include <QDebug>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Printing {

// Neighbouring writes are merged: appending 2 bytes and then 3 gives one step of 5, while a drain
// or pause in between keeps them apart. Empty input adds no step.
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

// A connect time-out of zero or less selects the default.
TcpPrintJob::TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs > 0 ? connectTimeoutMs : defaultConnectTimeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TcpPrintJob::onTimer);
    connect(&m_poll, &QTimer::timeout, this, &TcpPrintJob::onPoll);
}

// A job destroyed before its end, even one never started, still emits finished(false).
TcpPrintJob::~TcpPrintJob()
{
    if (!m_done)
        finishFailed(Interrupted);
}

// The longest a job may take: two take time-outs, the plan's pauses and a time per byte. With a
// time-out of 5000 ms, 500 ms of pauses and 1000 bytes at 2 ms each it is 10000 + 500 + 2000 =
// 12500 ms. Negative values count as zero, and the time-out as at least 1.
qint64 TcpPrintJob::overallBoundMs(qint64 bytes, qint64 pausesMs, int takeTimeoutMs, int msPerByte)
{
    return 2 * qint64(qMax(1, takeTimeoutMs)) + qMax<qint64>(0, pausesMs)
           + qMax<qint64>(0, bytes) * qMax(0, msPerByte);
}

void TcpPrintJob::start()
{
    // Works once. A job that has already failed, say through run() with a plan that is not ok, is
    // in phase Done and never connects.
    if (m_phase != Phase::Idle)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TcpPrintJob::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpPrintJob::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpPrintJob::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpPrintJob::onBytesWritten);
    // What the printer sends (its status bytes) is not kept.
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_socket)
            m_socket->readAll();
    });
    m_phase = Phase::Connecting;
    m_timer.start(m_connectTimeoutMs);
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
    qint64 bytes = 0;
    qint64 pauses = 0;
    for (const TcpPrintStep &step : plan.steps) {
        if (step.kind == TcpPrintStep::Write)
            bytes += step.bytes.size();
        else if (step.kind == TcpPrintStep::Pause)
            pauses += qMax(0, step.ms);
    }
    // The bound counts from here, so if run() comes before the connection is open, the time spent
    // connecting is part of it.
    m_overall = QDeadlineTimer(overallBoundMs(bytes, pauses, m_takeTimeoutMs, m_msPerByte));
    // Before the connection is open the steps only wait here; onConnected() starts them.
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
    case TooSlow: return tr("принтер принимает данные слишком медленно");
    case NetworkError: break;
    }
    return tr("ошибка сети: %1").arg(detail);
}

void TcpPrintJob::onConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_timer.stop();
    // A second descriptor for the same connection. It lets the job count unacknowledged bytes and
    // keep the connection after the Qt socket has closed its own descriptor.
    const int fd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_fd = fd;
    m_phase = Phase::Open;
    m_takeDeadline = QDeadlineTimer(m_takeTimeoutMs);
    m_poll.start(settlePollMs);
    emit connected();
    // A slot on connected() may already have called run(), which starts the steps itself. next()
    // never returns with the phase still Open, so the steps are not started twice.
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
        if (m_phase == Phase::Connecting)
            finishFailed(NoAnswer);
        else
            endedWhileWriting(NetworkError, m_socket->errorString());
        break;
    case QAbstractSocket::RemoteHostClosedError: endedWhileWriting(ClosedEarly); break;
    default:
        if (m_phase == Phase::Connecting)
            finishFailed(NetworkError, m_socket->errorString());
        else
            endedWhileWriting(NetworkError, m_socket->errorString());
        break;
    }
}

void TcpPrintJob::onDisconnected()
{
    if (m_done)
        return;
    qWarning().noquote() << Q_FUNC_INFO << "printer connection closed by the printer" << m_host << m_port;
    endedWhileWriting(ClosedEarly);
}

// Used wherever the connection ends after it was opened, because such an end is a failure only if
// bytes were still owed.
void TcpPrintJob::endedWhileWriting(Failure failure, const QString &detail)
{
    // A printer that took every byte has printed, however it ends.
    if (everyByteTaken()) {
        qDebug().noquote() << Q_FUNC_INFO << "printer ended the connection after taking every byte" << m_host << m_port;
        finish(true);
        return;
    }
    finishFailed(failure, detail);
}

// True when no write step is left, Qt has handed everything to the system and the system has
// nothing unacknowledged. Leftover drains and pauses do not matter, as they carry no bytes.
// Without a plan it is false, so a connection closed before run() counts as a failure.
bool TcpPrintJob::everyByteTaken() const
{
    if (!m_running || m_fd < 0 || m_handed != m_written)
        return false;
    for (const TcpPrintStep &step : m_steps)
        if (step.kind == TcpPrintStep::Write && !step.bytes.isEmpty())
            return false;
    return unacknowledged() == 0;
}

// Bytes in the system's send queue that the other end has not acknowledged, or -1 if that cannot
// be read. Bytes still in Qt's own buffer are not included.
qint64 TcpPrintJob::unacknowledged() const
{
    if (m_fd < 0)
        return -1;
    int unacked = 0;
    if (::ioctl(m_fd, SIOCOUTQ, &unacked) < 0)
        return -1;
    return unacked;
}

// Applies both limits. The take deadline restarts with each newly acknowledged byte, so it catches
// a printer that has stopped; the overall bound catches one that keeps taking a little at a time.
// False means the job has already finished and the socket is gone, so the caller must return at
// once.
bool TcpPrintJob::noteProgress(qint64 acknowledged, qint64 outstanding)
{
    if (acknowledged > m_acked) {
        // The printer took bytes: its time-out starts again.
        m_acked = acknowledged;
        m_takeDeadline = QDeadlineTimer(m_takeTimeoutMs);
    } else if (outstanding <= 0) {
        // Nothing waits for the printer.
        m_takeDeadline = QDeadlineTimer(m_takeTimeoutMs);
    } else if (m_takeDeadline.hasExpired()) {
        qWarning().noquote() << Q_FUNC_INFO << "printer did not take the bytes in time" << m_host << m_port
                             << "left:" << outstanding;
        finishFailed(NotTaking);
        return false;
    }
    if (outstanding > 0 && m_overall.hasExpired()) {
        qWarning().noquote() << Q_FUNC_INFO << "printer still taking the bytes at the job's bound" << m_host << m_port
                             << "left:" << outstanding;
        finishFailed(TooSlow);
        return false;
    }
    return true;
}

void TcpPrintJob::onBytesWritten()
{
    if (m_done || !m_socket)
        return;
    const qint64 left = m_socket->bytesToWrite();
    // What Qt has passed to the system: with 3000 bytes written and 1000 still buffered, 2000. The
    // maximum keeps the count from going back.
    m_handed = qMax(m_handed, m_written - left);
    // In other phases the count is all that is needed; a pause, for instance, is ended by its
    // timer and not by bytes leaving the buffer.
    if (m_phase != Phase::Draining && m_phase != Phase::Flushing)
        return;
    if (left > 0)
        return;
    if (m_phase == Phase::Flushing) {
        settle();
        return;
    }
    m_phase = Phase::Open;
    next();
}

// One timer serves both the connect time-out and the pauses; the phase tells which of them ran
// out.
void TcpPrintJob::onTimer()
{
    switch (m_phase) {
    case Phase::Connecting:
        qWarning().noquote() << Q_FUNC_INFO << "printer connection timed out" << m_host << m_port;
        finishFailed(NoAnswer);
        break;
    case Phase::Pausing:
        m_phase = Phase::Open;
        next();
        break;
    default:
        break;
    }
}

// Runs steps until one changes the phase. Waiting is done by leaving the loop, so the thread is
// never blocked.
void TcpPrintJob::next()
{
    while (!m_done && m_phase == Phase::Open) {
        if (m_steps.isEmpty()) {
            m_phase = Phase::Flushing;
            // With nothing buffered no bytesWritten signal is due, so the job must move on by
            // itself.
            if (m_socket->bytesToWrite() == 0) {
                m_handed = m_written;
                settle();
            }
            return;
        }
        // Taken off the list before it runs, so that everyByteTaken() sees only the writes still
        // to come.
        const TcpPrintStep step = m_steps.takeFirst();
        switch (step.kind) {
        case TcpPrintStep::Write:
            if (!isConnected() || m_socket->write(step.bytes) != step.bytes.size()) {
                qWarning().noquote() << Q_FUNC_INFO << "write to the printer failed" << m_host << m_port;
                finishFailed(ClosedEarly);
                return;
            }
            m_written += step.bytes.size();
            break;
        // Waits only until Qt's buffer has gone to the system, not until the printer has
        // acknowledged the bytes.
        case TcpPrintStep::Drain:
            if (m_socket->bytesToWrite() > 0)
                m_phase = Phase::Draining;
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
    // The socket object is let go without touching the connection, which
    // goes on under the job's own descriptor, so that its reading cannot
    // take the printer's end (or reset) away from the job.
    m_socket->disconnect(this);
    // Signals were disconnected first; otherwise this abort could come back through
    // onDisconnected() as the printer closing. Deletion is deferred because the call may come from
    // one of the socket's own signals.
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_phase = Phase::Acking;
    onPoll();
}

void TcpPrintJob::onPoll()
{
    if (m_done || m_fd < 0)
        return;

    if (m_socket) {
        // Still writing: what the system has taken from the socket, less
        // what the connection has not had acknowledged, was taken by the
        // printer.
        const qint64 buffered = m_socket->bytesToWrite();
        const qint64 unacked = unacknowledged();
        if (unacked < 0) {
            finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_handed = qMax(m_handed, m_written - buffered);
        // With 2000 bytes handed over, 500 unacknowledged and 1000 buffered, 1500 were taken and
        // 1500 are outstanding.
        if (!noteProgress(m_handed - unacked, buffered + unacked))
            return;
        // A missed bytesWritten does not hold the job up.
        if ((m_phase == Phase::Draining || m_phase == Phase::Flushing) && buffered == 0)
            onBytesWritten();
        return;
    }

    // What the printer sent: its status bytes are dropped; 0 is its end of
    // the connection, an error its reset.
    bool ended = false;
    int error = 0;
    // Reads without waiting, at most 64 times 512 bytes a poll, so a printer that keeps sending
    // cannot hold the thread here.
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
        // Picks up an error the connection has recorded but that the reads did not return.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0)
            error = pending;
    }

    if (m_phase == Phase::Closing) {
        // Every byte was taken; the printer ends its side, resets, or keeps
        // it open.
        if (ended || error || m_deadline.hasExpired())
            finish(true);
        return;
    }

    // The count stays readable after a reset: what the printer had not
    // acknowledged when it went.
    const qint64 unacked = unacknowledged();
    if (unacked == 0) {
        if (ended || error) {
            qDebug().noquote() << Q_FUNC_INFO << "printer ended the connection after taking every byte" << m_host
                               << m_port;
            finish(true);
            return;
        }
        ::shutdown(m_fd, SHUT_WR);
        m_phase = Phase::Closing;
        m_deadline = QDeadlineTimer(m_closeWaitMs);
        return;
    }
    // Checked only after the count: a reset that follows the last acknowledgement is a success,
    // and one with bytes outstanding a failure.
    if (error) {
        qWarning().noquote() << Q_FUNC_INFO << "printer connection reset" << m_host << m_port << std::strerror(error)
                             << "left:" << unacked;
        if (error == ECONNRESET || error == EPIPE)
            finishFailed(ClosedEarly);
        else
            finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    if (unacked < 0) {
        finishFailed(NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (ended) {
        qWarning().noquote() << Q_FUNC_INFO << "printer closed the connection with bytes not taken" << m_host << m_port
                             << "left:" << unacked;
        finishFailed(ClosedEarly);
        return;
    }
    // Everything was handed to the system before settle(), so the written total less the
    // unacknowledged bytes is what the printer took.
    noteProgress(m_written - unacked, unacked);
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
    // Still set only when the job ends before settle(). It is disconnected first, so closing it
    // cannot call back into the job.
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
    // Emitted last, when the failure is recorded and both descriptors are released, so a slot sees
    // the final state.
    emit finished(ok);
}

} // namespace Printing
