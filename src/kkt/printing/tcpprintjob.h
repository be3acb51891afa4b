#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace Printing {

// One step of what a network printer job sends: bytes to write, a wait until
// everything written so far has left (at most `ms`), or a pause of `ms`.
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
// and timers (nothing waits or sleeps), then a last wait for the bytes to
// leave and the close. finished(ok) comes exactly once: ok only when every
// byte went out on a connection that stayed open to the end. A refused,
// timed-out or dropped connection, a failed write or a wait that runs out
// ends it with false; so does destroying it first.
class TcpPrintJob : public QObject
{
    Q_OBJECT
public:
    // The wait for the last bytes before the connection is closed.
    static constexpr int finalDrainMs = 1000;

    TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent = nullptr);
    ~TcpPrintJob() override;

    // Starts connecting; connected() once the connection is open.
    void start();
    // Runs the plan's steps on the open connection, then closes it. A plan
    // that is not ok closes the connection and ends with false.
    void run(const TcpPrintPlan &plan);
    // Ends the job now (closing the connection) with `ok` false.
    void fail();
    bool isConnected() const;
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void connected();
    void finished(bool ok);

private:
    enum class Phase { Idle, Connecting, Open, Draining, Pausing, Done };

    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onBytesWritten();
    void onTimer();
    void next();
    void finish(bool ok);

    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeoutMs = 0;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    QList<TcpPrintStep> m_steps;
    bool m_running = false;
    bool m_closing = false;
    bool m_done = false;
    Phase m_phase = Phase::Idle;
};

} // namespace Printing
