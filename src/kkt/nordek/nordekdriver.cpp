#include "kkt/nordek/nordekdriver.h"

#include <QCoreApplication>
#include <QTextCodec>

#include "kkt/nordek/nordekparserhelper.h"

namespace Nordek {

IDriver::IDriver(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Nordek::IDriver::NordekAnswer>();
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (!commandPending())
            return;
        endCurrent(timeoutAnswer());
    });
    connect(this, &IDriver::connected, this, &IDriver::onConnected);
    connect(this, &IDriver::disconnected, this, &IDriver::onDisconnected);
    connect(this, &IDriver::timoutConnect, this, [this] { connectTimer(); });
    connect(this, &IDriver::readyRead, this, &IDriver::onSocketReadyReadData);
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
    auto *promise = new QPromise<NordekAnswer>();
    promise->start();
    QFuture<NordekAnswer> future = promise->future();
    tasks.append({promise, command});
    scheduleStart();
    return future;
}

void IDriver::scheduleStart()
{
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
    const QByteArray command = tasks.constFirst().command;
    m_headWritten = true;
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
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    int code = 1;
    if (text.contains(QStringLiteral("<ERROR")) && text.contains(QStringLiteral("No="))) {
        bool ok = false;
        code = NordekParserHelper::extractAttribute(QStringLiteral("No"), text).toInt(&ok, 10);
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
    if (commandWritten)
        m_unknownOutcome = true;
    resolveHead(answer);
    abandonExchange();
}

void IDriver::resolveHead(const NordekAnswer &answer)
{
    m_answerTimer.stop();
    const PromiseTask head = tasks.takeFirst();
    m_headWritten = false;
    if (!head.promise->future().isFinished()) {
        head.promise->addResult(answer);
        head.promise->finish();
    }
    delete head.promise;
    scheduleStart();
}

void IDriver::connectTimer()
{
    if (isConnected())
        return;
    connectedFlag = false;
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
    if (!disconnectRequested)
        return;
    disconnectRequested = false;
    if (connectedFlag) {
        connectedFlag = false;
        emit kktConnectedChanged(false);
    }
}

} // namespace Nordek
