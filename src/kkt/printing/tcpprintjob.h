#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace Printing {

// One step of what a network printer job sends: bytes to write, a wait until
// everything written so far has been handed to the system (`ms` is the
// wait the printer's command set allows for it; the job waits as long as
// the printer keeps taking bytes), or a pause of `ms`.
struct TcpPrintStep
{
    enum Kind : int { Write, Drain, Pause };

    Kind kind = Write;
    QByteArray bytes;
    int ms = 0;

    static TcpPrintStep write(const QByteArray &bytes) { return {Write, bytes, 0}; }
    static TcpPrintStep drain(int ms) { return {Drain, {}, ms}; }
    static TcpPrintStep pause(int ms) { return {Pause, {}, ms}; }
};

// The steps of one job in order; a job that cannot be printed is not ok.
struct TcpPrintPlan
{
    bool ok = true;
    QList<TcpPrintStep> steps;

    // Appends bytes to the last write step, or starts one.
    void append(const QByteArray &bytes);
    void add(const TcpPrintStep &step) { steps.append(step); }
    // Every byte of the write steps, in order.
    QByteArray bytes() const;
};

// One raw TCP connection to a network printer, run on the thread that owns
// it: connecting with a time-out, then the steps of a plan as socket signals
// and timers (nothing waits or sleeps), then the settling of the job.
//
// A job counts as printed only when the printer took every byte, that is
// when its TCP acknowledged every byte of the plan. From the connection on
// the job watches the acknowledged count (what was handed to the system
// less the connection's unacknowledged count, polled by a timer): any byte
// the printer takes is progress, and a printer that keeps taking bytes,
// however slowly, is waited for, up to an overall bound that grows with the
// job's size. After the last write and its acknowledgement the job ends its
// side (a half-close) and waits up to closeWaitMs for the printer to end
// its side, as network print servers wait for the end of the data. Once
// every byte was acknowledged the job has printed however the printer ends:
// a clean end, a reset (before or after the half-close) or a connection
// kept open. A refused, unanswered or reset connection, an end by the
// printer before it took every byte, a printer that takes nothing for the
// take time-out or is still not done at the overall bound, a failed write,
// a plan that is not ok or destroying the job first end it as failed, with
// failure() saying why.
//
// finished(ok) comes exactly once.
class TcpPrintJob : public QObject
{
    Q_OBJECT
public:
    enum Failure : int {
        NoFailure = 0,
        Refused,       // the printer refused the connection
        NoAnswer,      // the connection did not open in time
        HostNotFound,  // the printer's address does not resolve
        ClosedEarly,   // closed or reset before every byte was taken
        NotTaking,     // the printer took nothing for the take time-out
        NotPrintable,  // the document has nothing this printer can print
        Interrupted,   // the job was ended from outside
        NetworkError,  // any other socket error
        TooSlow,       // still taking bytes at the overall bound
    };

    // The connect wait of a printer whose own is 0 or missing.
    static constexpr int defaultConnectTimeoutMs = 4000;
    // How long a printer may take no byte at all while bytes wait for it. A
    // printer with a small buffer opens its window in bursts some seconds
    // apart (half its buffer at its reading speed), so this is well above
    // such a gap and independent of the connect wait.
    static constexpr int defaultTakeTimeoutMs = 10000;
    // How long the printer may keep its side open after the job's half-close.
    static constexpr int defaultCloseWaitMs = 3000;
    // How often the acknowledged count and the printer's end are looked at.
    static constexpr int settlePollMs = 10;
    // The overall bound allows this much per byte of the plan (50 bytes a
    // second on average), on top of twice the take time-out and the plan's
    // pauses.
    static constexpr int overallMsPerByte = 20;

    // `connectTimeoutMs` is the printer's wait for the connection; 0 or
    // less means defaultConnectTimeoutMs.
    TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent = nullptr);
    ~TcpPrintJob() override;

    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setTakeTimeoutMs(int ms) { m_takeTimeoutMs = qMax(1, ms); }
    int takeTimeoutMs() const { return m_takeTimeoutMs; }
    void setCloseWaitMs(int ms) { m_closeWaitMs = qMax(0, ms); }
    // The overall bound's allowance per byte (before run()).
    void setOverallMsPerByte(int ms) { m_msPerByte = qMax(0, ms); }
    // The overall bound of a plan of `bytes` bytes with `pausesMs` of its
    // own pauses.
    static qint64 overallBoundMs(qint64 bytes, qint64 pausesMs, int takeTimeoutMs, int msPerByte = overallMsPerByte);

    // Starts connecting; connected() once the connection is open.
    void start();
    // Runs the plan's steps on the open connection, then settles the job. A
    // plan that is not ok closes the connection and ends with false.
    void run(const TcpPrintPlan &plan);
    // Ends the job now (closing the connection) with `ok` false.
    void fail();
    bool isConnected() const;
    bool isDone() const { return m_done; }

    // Why the job failed; NoFailure while it runs and once it printed.
    Failure failure() const { return m_failure; }
    // The socket's own words for a NetworkError.
    QString failureDetail() const { return m_failureDetail; }
    // The reason in the program's words ("соединение отклонено", ...).
    QString failureText() const;
    static QString failureText(Failure failure, const QString &detail = QString());

Q_SIGNALS:
    void connected();
    void finished(bool ok);

private:
    enum class Phase { Idle, Connecting, Open, Draining, Pausing, Flushing, Acking, Closing, Done };

    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onBytesWritten();
    void onTimer();
    void onPoll();
    void next();
    // The last bytes have been handed to the system: from here on the job
    // watches the connection itself.
    void settle();
    // The connection's unacknowledged byte count; -1 when it cannot be read.
    qint64 unacknowledged() const;
    // Notes the bytes acknowledged so far and fails the job when the
    // printer stopped taking bytes or is past the overall bound; false then.
    bool noteProgress(qint64 acknowledged, qint64 outstanding);
    // Every byte of the plan was handed to the system and acknowledged.
    bool everyByteTaken() const;
    // The printer ended the connection (or it failed) while the job still
    // held the socket: printed when it had taken everything.
    void endedWhileWriting(Failure failure, const QString &detail = QString());
    void finishFailed(Failure failure, const QString &detail = QString());
    void finish(bool ok);

    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeoutMs = defaultConnectTimeoutMs;
    int m_takeTimeoutMs = defaultTakeTimeoutMs;
    int m_closeWaitMs = defaultCloseWaitMs;
    int m_msPerByte = overallMsPerByte;
    QTcpSocket *m_socket = nullptr;
    // A descriptor of the job's own on the connection, from the moment it
    // opens: the counts can be read whatever the socket object does, and
    // the job keeps the connection once it lets the socket go.
    int m_fd = -1;
    QTimer m_timer;
    QTimer m_poll;
    // Until the printer's end, in the closing phase.
    QDeadlineTimer m_deadline;
    // Until the take time-out, restarted by every byte taken.
    QDeadlineTimer m_takeDeadline;
    QDeadlineTimer m_overall = QDeadlineTimer(QDeadlineTimer::Forever);
    // Bytes given to the socket, bytes of them handed to the system (as
    // last seen) and bytes acknowledged (the most seen).
    qint64 m_written = 0;
    qint64 m_handed = 0;
    qint64 m_acked = 0;
    QList<TcpPrintStep> m_steps;
    bool m_running = false;
    bool m_done = false;
    Phase m_phase = Phase::Idle;
    Failure m_failure = NoFailure;
    QString m_failureDetail;
};

} // namespace Printing
