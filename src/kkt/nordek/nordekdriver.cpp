/*
 * Sends queued commands one by one and finishes each caller's future with its answer. execTask
 * queues, a posted start() writes the head of the queue, and the head ends in resolveHead, reached
 * through parseMessage when bytes were read or through endCurrent when the transport or the timer
 * gives up. m_headWritten marks the head as in flight and holds back the next write until it is
 * cleared. Beside the queue, drain waits for a silent line, and the connection slots turn
 * transport signals into kktConnectedChanged.
 */
#include "kkt/nordek/nordekdriver.h"

#include <QCoreApplication>
#include <QTextCodec>

#include "kkt/nordek/nordekparserhelper.h"
#include "services/logs/logger.h"

namespace {

// At most this much of what arrives unasked is held (and logged).
constexpr qsizetype nordekStaleLimit = 4096;

} // namespace

namespace Nordek {

IDriver::IDriver(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Nordek::IDriver::NordekAnswer>();
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (!commandPending())
            return;
        // The time is up for the command, not for an answer that came in
        // time while this thread was held up: what has arrived by now is
        // read before the command counts as unanswered.
        const quint64 exchange = m_exchange;
        readWaiting();
        // Reading may have ended the command and let another be written; the exchange number keeps
        // this time-out from falling on the newer one.
        if (!commandPending() || exchange != m_exchange)
            return;
        endCurrent(timeoutAnswer());
    });
    connect(this, &IDriver::connected, this, &IDriver::onConnected);
    connect(this, &IDriver::disconnected, this, &IDriver::onDisconnected);
    connect(this, &IDriver::timoutConnect, this, [this] { connectTimer(); });
    connect(this, &IDriver::readyRead, this, &IDriver::onSocketReadyReadData);
    m_drainTimer.setInterval(10);
    connect(&m_drainTimer, &QTimer::timeout, this, &IDriver::drainTick);
}

IDriver::~IDriver()
{
    m_answerTimer.stop();
    // The waiting callers see their futures cancelled.
    for (const PromiseTask &entry : std::as_const(tasks))
        delete entry.promise;
    tasks.clear();
}

QFuture<IDriver::NordekAnswer> IDriver::execTask(const QByteArray &command)
{
    if (command.isEmpty()) {
        QPromise<NordekAnswer> ready;
        ready.start();
        ready.addResult(NordekAnswer{});
        ready.finish();
        return ready.future();
    }
    // The queue owns the promise until resolveHead or the destructor deletes it.
    auto *promise = new QPromise<NordekAnswer>();
    promise->start();
    QFuture<NordekAnswer> future = promise->future();
    tasks.append({promise, command});
    scheduleStart();
    return future;
}

void IDriver::scheduleStart()
{
    // At most one start is posted. Going through the event loop lets the caller have its future
    // before anything is written, and keeps a command that ends inside a transport call from
    // writing the next one there.
    if (m_startPosted || m_headWritten || tasks.isEmpty())
        return;
    m_startPosted = true;
    QTimer::singleShot(0, Qt::PreciseTimer, this, &IDriver::start);
}

void IDriver::start()
{
    m_startPosted = false;
    if (tasks.isEmpty() || m_headWritten)
        return;
    // A copy, because write() may end the command at once, which removes its entry from the queue.
    const QByteArray command = tasks.constFirst().command;
    // Whatever waits on the line now is no part of this command's answer.
    dropWaiting(true);
    // Set before write(): endCurrent called from inside it does nothing unless the command already
    // counts as pending. commandWritten is cleared so that the previous command's value does not
    // make this one's outcome unknown.
    m_headWritten = true;
    ++m_exchange;
    commandWritten = false;
    m_answerTimer.start(m_answerTimeoutMs);
    write(command, -1);
}

void IDriver::onSocketReadyReadData()
{
    if (bytesAvailable() <= 0)
        return;
    const QByteArray data = readAll();
    parseMessage(data);
}

IDriver::NordekAnswer IDriver::classify(const QByteArray &raw)
{
    const bool success = raw.size() >= 3 && raw.startsWith("<OK");
    QString text = fromWindows1251(raw);
    if (success)
        return {text, 0, QString()};
    // Doubled apostrophes are folded before the number is looked for; a success has returned above
    // with its text as decoded.
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    int code = 1;
    if (text.contains(QStringLiteral("<ERROR")) && text.contains(QStringLiteral("No="))) {
        bool ok = false;
        code = NordekParserHelper::extractAttribute(QStringLiteral("No"), text).toInt(&ok, 10);
        // A number that is 0 or does not parse becomes 1, since 0 would read as success.
        if (!ok || code == 0)
            code = 1;
    }
    return {text, code, QStringLiteral("error")};
}

QByteArray IDriver::toWindows1251(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

QString IDriver::fromWindows1251(const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

IDriver::NordekAnswer IDriver::timeoutAnswer()
{
    return {QCoreApplication::translate("Nordek::IDriver", "Не удалось отправить"), 1,
            QCoreApplication::translate("Nordek::IDriver", "Истек таймаут")};
}

IDriver::NordekAnswer IDriver::transportError(const QString &text)
{
    return {text, 1, QStringLiteral("error")};
}

void IDriver::parseMessage(const QByteArray &data)
{
    // Bytes that come while no command waits belong to none.
    if (!commandPending())
        return;
    NordekAnswer answer = classify(data);
    // Only "<OK" and a numbered "<ERROR" are the register's answers: any
    // other frame came after the command was written, so what the register
    // did is not known.
    if (answer.errorCode != 0 && !isRefusal(answer.answer))
        m_unknownOutcome = true;
    resolveHead(answer);
}

// Stricter than classify, which finds "<ERROR" anywhere: "x<ERROR No='5'" gets code 5 there but is
// no refusal here, so parseMessage marks its outcome unknown.
bool IDriver::isRefusal(const QString &text)
{
    if (!text.trimmed().startsWith(QStringLiteral("<ERROR")) || !text.contains(QStringLiteral("No=")))
        return false;
    bool ok = false;
    const int code = NordekParserHelper::extractAttribute(QStringLiteral("No"), text).toInt(&ok, 10);
    return ok && code != 0;
}

void IDriver::endCurrent(const NordekAnswer &answer)
{
    if (!commandPending())
        return;
    // If the bytes never left, the register cannot have acted, and the outcome is not marked
    // unknown.
    if (commandWritten)
        m_unknownOutcome = true;
    resolveHead(answer);
    // resolveHead only posts the next start, so the transport forgets this exchange before another
    // command is written.
    abandonExchange();
}

void IDriver::resolveHead(const NordekAnswer &answer)
{
    m_answerTimer.stop();
    // The queue must not be empty; both callers check commandPending() first. The entry is removed
    // and the flag cleared before the promise finishes, so a continuation that queues a command
    // finds the queue in order.
    const PromiseTask head = tasks.takeFirst();
    m_headWritten = false;
    if (!head.promise->future().isFinished()) {
        head.promise->addResult(answer);
        head.promise->finish();
    }
    delete head.promise;
    scheduleStart();
}

void IDriver::keepStale(const QByteArray &bytes)
{
    // The earliest bytes are kept and the excess is lost: with 4000 held, 96 of 200 new ones are
    // added.
    if (m_stale.size() < nordekStaleLimit)
        m_stale.append(bytes.left(nordekStaleLimit - m_stale.size()));
}

bool IDriver::dropWaiting(bool marksOutOfStep)
{
    // Held bytes come first, as they arrived first; both stores are emptied, so nothing is counted
    // twice.
    const QByteArray waiting = std::exchange(m_stale, QByteArray()) + takeUnread();
    if (waiting.isEmpty())
        return false;
    // Anything with the start of a frame or an element in it is an answer
    // that belongs to no command now: the answers taken before it may not
    // be their commands' own.
    const bool answer = waiting.contains(char(0x02)) || waiting.contains('<');
    NV_LOG_WARNING("[KKT] op=nordek-line status=dropped bytes=" << waiting.size() << " answer=" << answer
                                                               << " hex=" << waiting.left(512).toHex(' '));
    if (answer && marksOutOfStep)
        m_outOfStep = true;
    return true;
}

void IDriver::drain(const std::function<void(bool)> &done)
{
    // There is one callback slot, so drains must not overlap.
    m_drainDone = done;
    m_drainDropped = dropWaiting(false);
    m_drainClock.start();
    // Silence from before the drain does not count; the quiet time runs from here.
    m_lastBytes.start();
    m_drainTimer.start();
}

void IDriver::drainTick()
{
    // With the defaults, ten quiet times are 2000 ms and the answer time-out is 30000 ms, so the
    // limit is 30000 ms. It bounds only the wait for silence: a pending command holds the drain
    // back however long it takes.
    const qint64 limit = qMax<qint64>(qint64(m_quietMs) * 10, m_answerTimeoutMs);
    if (commandPending() || (m_lastBytes.isValid() && m_lastBytes.elapsed() < m_quietMs && m_drainClock.elapsed() < limit))
        return;
    m_drainTimer.stop();
    // dropWaiting stands first so that it runs even when something was dropped earlier.
    m_drainDropped = dropWaiting(false) || m_drainDropped;
    m_outOfStep = false;
    // The slot is emptied before the call, so the callback may start a new drain without losing
    // it.
    const std::function<void(bool)> done = std::exchange(m_drainDone, {});
    if (done)
        done(m_drainDropped);
}

void IDriver::connectTimer()
{
    if (isConnected())
        return;
    connectedFlag = false;
    // Sent even if the state was already false, because a caller waiting for this connection
    // attempt takes its result from the signal.
    emit kktConnectedChanged(false);
    if (commandPending())
        endCurrent(timeoutAnswer());
}

void IDriver::connectToHost()
{
    disconnectRequested = false;
    if (!isConnected())
        connectToKkt();
    else
        onConnected();
}

void IDriver::disconnectFromHost()
{
    disconnectRequested = true;
    if (isConnected()) {
        // With the line open, the report is left to onDisconnected; the branch below reports at
        // once because there is no line left to close.
        disconnectFromKkt();
    } else if (connectedFlag) {
        connectedFlag = false;
        emit kktConnectedChanged(false);
    }
}

void IDriver::onConnected()
{
    if (connectedFlag)
        return;
    connectedFlag = true;
    emit kktConnectedChanged(true);
}

void IDriver::onDisconnected()
{
    // Only a close asked for through disconnectFromHost changes the reported state here.
    if (!disconnectRequested)
        return;
    disconnectRequested = false;
    if (connectedFlag) {
        connectedFlag = false;
        emit kktConnectedChanged(false);
    }
}

} // namespace Nordek
