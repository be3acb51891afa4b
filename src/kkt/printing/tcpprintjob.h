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
// everything written so far has left (at least `ms`, longer while the
// printer keeps taking bytes), or a pause of `ms`.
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
// A job counts as printed only when the printer took every byte: after the
// last write the job watches the connection's unacknowledged byte count
// (polled by a timer) until it reaches 0, then ends its side (a half-close)
// and waits up to closeWaitMs for the printer to end its side, as network
// print servers wait for the end of the data. The printer's clean end, or a
// printer that keeps its side open after taking every byte, is printed. A
// refused, unanswered or reset connection, an end by the printer before it
// took every byte, a printer that takes nothing for the take time-out, a
// failed write, a plan that is not ok or destroying the job first end it as
// failed, with failure() saying why.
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
    };

    // The take time-out when the printer has no wait of its own configured.
    static constexpr int defaultTakeTimeoutMs = 4000;
    // How long the printer may keep its side open after the job's half-close.
    static constexpr int defaultCloseWaitMs = 3000;
    // How often the unacknowledged count and the printer's end are looked at.
    static constexpr int settlePollMs = 10;

    // `connectTimeoutMs` is the printer's wait: for the connection and, when
    // above 0, for each sign that the printer takes bytes.
    TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent = nullptr);
    ~TcpPrintJob() override;

    void setTakeTimeoutMs(int ms) { m_takeTimeoutMs = qMax(1, ms); }
    int takeTimeoutMs() const { return m_takeTimeoutMs; }
    void setCloseWaitMs(int ms) { m_closeWaitMs = qMax(0, ms); }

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
    void finishFailed(Failure failure, const QString &detail = QString());
    void finish(bool ok);

    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeoutMs = 0;
    int m_takeTimeoutMs = defaultTakeTimeoutMs;
    int m_closeWaitMs = defaultCloseWaitMs;
    QTcpSocket *m_socket = nullptr;
    // The connection's descriptor, held while the job settles.
    int m_fd = -1;
    QTimer m_timer;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    qint64 m_unacked = -1;
    qint64 m_toWrite = 0;
    QList<TcpPrintStep> m_steps;
    bool m_running = false;
    bool m_done = false;
    Phase m_phase = Phase::Idle;
    Failure m_failure = NoFailure;
    QString m_failureDetail;
};

} // namespace Printing
