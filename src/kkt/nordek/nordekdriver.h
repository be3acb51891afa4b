#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

namespace Nordek {

// The transport of one Nordek register: commands go out one at a time and
// each comes back as a NordekAnswer. A command is written only once its
// predecessor has been answered; nothing is ever written twice. A command
// whose answer does not come within the answer time-out ends with the
// time-out answer. Bytes that arrive while no command waits (a late answer,
// a copy of one, noise) are held until the next command is written and then
// dropped and logged, never taken for that command's answer; when they held
// an answer the line is marked out of step (takeOutOfStep). GUI thread only.
class IDriver : public QObject
{
    Q_OBJECT
public:
    struct NordekAnswer
    {
        // The answer decoded from Windows-1251 (or the transport's own text).
        QString answer;
        // 0 on success, the register's error number, or 1.
        qint32 errorCode = 0;
        // Empty on success, "error" for a refusal, or the transport's text.
        QString error;
        // The command was written and no valid answer came: whether the
        // register did it is not known.
        bool outcomeUnknown = false;
        // The register's open document was cancelled before the answer.
        bool receiptCancelled = false;
        // The document was made, but its print was refused or its answer
        // lost.
        bool notPrinted = false;
        // The receipt was made with a total (its closing's) other than the
        // sum of the lines sent.
        bool totalDiffers = false;
    };

    struct PromiseTask
    {
        QPromise<NordekAnswer> *promise = nullptr;
        QByteArray command;
    };

    static constexpr int defaultAnswerTimeoutMs = 30000;

    explicit IDriver(QObject *parent = nullptr);
    ~IDriver() override;

    // Queues one command (UTF-8 text); an empty command is answered at once
    // with an empty success.
    QFuture<NordekAnswer> execTask(const QByteArray &command);
    void connectToHost();
    void disconnectFromHost();

    // How long a written command waits for its answer (30 s by default).
    void setAnswerTimeout(int ms) { m_answerTimeoutMs = ms; }
    int answerTimeout() const { return m_answerTimeoutMs; }
    // The connection state last reported through kktConnectedChanged.
    bool reportedConnected() const { return connectedFlag; }
    // Whether a command that reached the register has ended without its
    // answer since the last call (its outcome is unknown); clears the mark.
    bool takeUnknownOutcome() { return std::exchange(m_unknownOutcome, false); }
    // Whether an answer that belonged to no command was found waiting on the
    // line since the last call: an answer taken since then may be another
    // command's. Clears the mark.
    bool takeOutOfStep() { return std::exchange(m_outOfStep, false); }
    // How long the line must stay silent for a drain (200 ms by default).
    void setQuietTime(int ms) { m_quietMs = ms; }
    int quietTime() const { return m_quietMs; }
    // Waits, with no command pending, until nothing has arrived for the
    // quiet time (at most ten quiet times, or the answer time-out when that
    // is longer), drops and logs what came meanwhile and clears the
    // out-of-step mark; then calls `done` with whether anything was dropped.
    void drain(const std::function<void(bool dropped)> &done);

    // The answer of a raw register reply: success when it begins "<OK";
    // otherwise the number of "<ERROR No='n'" (1 when there is none).
    static NordekAnswer classify(const QByteArray &raw);
    // Whether the text is the register's numbered refusal ("<ERROR No='n'").
    static bool isRefusal(const QString &text);
    // Text in the registers' code page, Windows-1251, and back.
    static QByteArray toWindows1251(const QString &text);
    static QString fromWindows1251(const QByteArray &bytes);
    // {"Не удалось отправить", 1, "Истек таймаут"}
    static NordekAnswer timeoutAnswer();
    // {text, 1, "error"}
    static NordekAnswer transportError(const QString &text);

    virtual bool isConnected() const = 0;
    // The transport has no address at all.
    virtual bool isNull() const = 0;
    virtual void connectToKkt() = 0;
    virtual void disconnectFromKkt() = 0;
    // Writes the command (its first `length` bytes; -1 all of it).
    virtual void write(const QByteArray &command, int length) = 0;
    // The bytes of a complete answer waiting to be read.
    virtual qint64 bytesAvailable() const = 0;
    virtual qint64 read(char *buffer, qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    // How long one connection attempt may take (ms).
    virtual int askTimeout() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void readyRead();
    void kktConnectedChanged(bool result);
    void timoutConnect();

private Q_SLOTS:
    void start();
    void onSocketReadyReadData();
    void onConnected();
    void onDisconnected();

protected:
    // A command has been written and waits for its answer.
    bool commandPending() const { return m_headWritten && !tasks.isEmpty(); }
    // Classifies the answer and gives it to the waiting command.
    void parseMessage(const QByteArray &data);
    // Ends the waiting command with this answer (a bad frame, a command
    // that cannot be sent, a lost exchange).
    void endCurrent(const NordekAnswer &answer);
    void connectTimer();
    // The command in flight has ended without its answer: the transport
    // forgets what belongs to it (bytes, pieces, its connection).
    virtual void abandonExchange() {}
    // Takes, before this returns, what the register has sent by now and
    // the event loop has not read yet (its answer included).
    virtual void readWaiting() {}
    // Bytes have come from the register (any, for the quiet time).
    void noteBytes() { m_lastBytes.start(); }
    // Holds bytes that came while no command waited for them.
    void keepStale(const QByteArray &bytes);
    // The transport's received bytes not yet taken as an answer, taken out.
    virtual QByteArray takeUnread() { return QByteArray(); }

    bool disconnectRequested = false;
    bool connectedFlag = false;
    QList<PromiseTask> tasks;
    // Set by the transport once the waiting command's bytes have left.
    bool commandWritten = false;

private:
    void resolveHead(const NordekAnswer &answer);
    void scheduleStart();
    // Drops (and logs) everything waiting on the line; true when there was
    // anything.
    bool dropWaiting(bool marksOutOfStep);
    void drainTick();

    QTimer m_answerTimer;
    bool m_headWritten = false;
    // Counts the commands written: tells the one whose time is up.
    quint64 m_exchange = 0;
    bool m_startPosted = false;
    bool m_unknownOutcome = false;
    int m_answerTimeoutMs = defaultAnswerTimeoutMs;
    bool m_outOfStep = false;
    int m_quietMs = 200;
    QByteArray m_stale;
    QElapsedTimer m_lastBytes;
    QTimer m_drainTimer;
    QElapsedTimer m_drainClock;
    bool m_drainDropped = false;
    std::function<void(bool)> m_drainDone;
};

} // namespace Nordek

Q_DECLARE_METATYPE(Nordek::IDriver::NordekAnswer)
