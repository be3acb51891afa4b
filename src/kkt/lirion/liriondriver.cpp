/*
 * Sends JSON tasks to the driver library and delivers its answers through futures. connect() and
 * execTask() copy what they need, post a job to one process-wide worker thread and return at once;
 * the job makes a request and response round, and processAnswer() sorts the text into answer or
 * failure. The URI the library was last configured with is shared by all drivers, so a task for
 * another device configures it again first. That value needs no lock because only the worker
 * touches it.
 */
#include "kkt/lirion/liriondriver.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "kkt/device/futurewhendone.h"

namespace {

// The one thread of every Lirion exchange in the process: jobs run one
// after another in the order posted. It lives as long as the program (at
// exit it may still be inside the library, so it is never joined).
class LirionExchangeThread
{
public:
    static LirionExchangeThread &instance()
    {
        // Never deleted, because the detached worker uses the mutex and the queue until the
        // process ends; a plain static object would be destroyed under it at exit.
        static LirionExchangeThread *const thread = new LirionExchangeThread();
        return *thread;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    LirionExchangeThread()
        : m_worker([this] { run(); })
    {
        m_worker.detach();
    }

    [[noreturn]] void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs with the lock released, so other threads can post during a long exchange. A job
            // must not throw, as nothing on this thread catches it.
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    // Must stay the last member: members are built in order of declaration, and the new thread
    // enters run() at once, which needs the mutex, the condition and the queue ready.
    std::thread m_worker;
};

// Runs `job` on the exchange thread; its answer is the future's.
template<typename Job>
QFuture<LirionDriver::LirionAnswer> lirionRun(Job job)
{
    // std::function needs a copyable callable and QPromise can only be moved, hence the shared
    // pointer.
    const auto promise = std::make_shared<QPromise<LirionDriver::LirionAnswer>>();
    promise->start();
    QFuture<LirionDriver::LirionAnswer> future = promise->future();
    LirionExchangeThread::instance().post([promise, job]() {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

// The device URI the library holds: touched only on the exchange thread;
// unknown after a configure that failed.
std::optional<QString> &lirionConfiguredUri()
{
    static std::optional<QString> uri;
    return uri;
}

// One request/response round with the library; the empty answer when it
// produced no text.
LirionDriver::LirionAnswer lirionExchange(LirionLibraryWrapper &library, const QString &task)
{
    const QByteArray text = task.toUtf8();
    // The first call returns the size of the answer and the second fills a buffer of that size. No
    // other exchange may come between them, which the single worker thread ensures.
    const int size = library.call<int>("request", text.constData());
    if (size <= 0)
        return {};
    std::vector<char> buffer;
    try {
        buffer.assign(std::size_t(size), '\0');
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (!library.call<bool>("response", buffer.data()))
        return {};
    // The last byte is forced to zero so that reading stops inside the buffer: of 10 bytes, at
    // most 9 are text.
    buffer.back() = '\0';
    return LirionDriver::processAnswer(QString::fromUtf8(buffer.data()));
}

bool lirionConfigureCompleted(const LirionDriver::LirionAnswer &answer)
{
    // A failed answer has no text after processAnswer(), so it parses to an empty object and
    // counts as not completed.
    return QJsonDocument::fromJson(answer.answer.toUtf8()).object().value(QStringLiteral("status")).toString()
        == QLatin1String("completed");
}

// Runs the configure of `uri` and notes the URI the library now holds.
LirionDriver::LirionAnswer lirionConfigure(LirionLibraryWrapper &library, const QString &uri,
                                           const QString &task)
{
    const LirionDriver::LirionAnswer answer = lirionExchange(library, task);
    if (lirionConfigureCompleted(answer))
        lirionConfiguredUri() = uri;
    else
        lirionConfiguredUri().reset();
    return answer;
}

// A configure that did not complete, or a task answer without text, as a
// failure: never code 0 (a "failed" answer without a code keeps its message).
LirionDriver::LirionAnswer lirionFailure(const LirionDriver::LirionAnswer &answer)
{
    if (answer.code != 0)
        return {QString(), answer.code, answer.message, answer.outcomeUnknown};
    return {QString(), LirionDriver::noAnswerCode,
            answer.message.isEmpty() ? LirionDriver::noAnswerText() : answer.message, true};
}

} // namespace

QString LirionDriver::noAnswerText()
{
    return QCoreApplication::translate("LirionDriver", "Нет ответа от драйвера ККТ");
}

LirionDriver::LirionDriver(QObject *parent, const QString &libraryFolder)
    : QObject(parent)
    , wrapper(QSharedPointer<LirionLibraryWrapper>::create(libraryFolder))
{
    qRegisterMetaType<LirionDriver::LirionAnswer>();
}

LirionDriver::~LirionDriver() = default;

void LirionDriver::setComPort(const QString &port)
{
    // An empty value keeps the earlier setting; setPort() treats 0 the same way.
    if (!port.isEmpty())
        m_comPort = port;
}

void LirionDriver::setBaudRate(const QString &rate)
{
    if (!rate.isEmpty())
        m_baudRate = rate;
}

void LirionDriver::setIpAddress(const QString &address)
{
    if (!address.isEmpty())
        m_ipAddress = address;
}

void LirionDriver::setPort(int port)
{
    if (port != 0)
        m_port = port;
}

QString LirionDriver::uri() const
{
    // The serial port wins when both are set. The four-argument arg() replaces all markers in one
    // pass, so a "%2" inside a value is not taken for a marker.
    if (!m_comPort.isEmpty()) {
        return QStringLiteral("serial://%1?timeout=%2&protocol=%3&baudrate=%4")
            .arg(m_comPort, QString::number(m_timeout), m_protocol, m_baudRate);
    }
    if (!m_ipAddress.isEmpty())
        return QStringLiteral("tcp://%1:%2?timeout=30000&plain_transfer=auto").arg(m_ipAddress).arg(m_port);
    return QString();
}

QString LirionDriver::configureTask() const
{
    const QJsonObject task{{QStringLiteral("type"), QStringLiteral("configure")}, {QStringLiteral("uri"), uri()}};
    return QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Indented));
}

void LirionDriver::connect()
{
    if (m_connecting)
        return;
    m_connecting = true;
    // The job runs on another thread and may outlive this object, so it gets copies, and its
    // shared pointer keeps the library alive.
    const QSharedPointer<LirionLibraryWrapper> library = wrapper;
    const QString deviceUri = uri();
    const QString task = configureTask();
    const QFuture<LirionAnswer> exchange =
        lirionRun([library, deviceUri, task] { return lirionConfigure(*library, deviceUri, task); });
    Kkt::whenDone(exchange, this, [this](const QFuture<LirionAnswer> &done) {
        m_connected = done.resultCount() > 0 && lirionConfigureCompleted(done.result());
        emit kktConnectedChanged(m_connected);
        // Cleared after the signal, so a connect() called directly from one of its slots is
        // ignored.
        m_connecting = false;
    });
}

QFuture<LirionDriver::LirionAnswer> LirionDriver::execTask(const QString &task)
{
    const QSharedPointer<LirionLibraryWrapper> library = wrapper;
    const QString deviceUri = uri();
    const QString configure = configureTask();
    // The URIs are compared inside the job because jobs queued earlier may change the one held.
    // With A held, tasks for A, B, A configure before the second and the third. An unknown URI
    // differs from every value, so it leads to a configure.
    return lirionRun([library, deviceUri, configure, task]() -> LirionAnswer {
        // Another register was configured since: this one's URI first.
        if (lirionConfiguredUri() != deviceUri) {
            const LirionAnswer configured = lirionConfigure(*library, deviceUri, configure);
            if (!lirionConfigureCompleted(configured))
                return lirionFailure(configured);
        }
        const LirionAnswer answer = lirionExchange(*library, task);
        return answer.answer.isEmpty() ? lirionFailure(answer) : answer;
    });
}

LirionDriver::LirionAnswer LirionDriver::processAnswer(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return {};
    const QJsonObject object = document.object();
    // A failure carries no text, which is how execTask() tells it from a success. Other valid JSON
    // goes back unchanged with code 0, whatever its status.
    if (object.value(QStringLiteral("status")).toString() == QLatin1String("failed")) {
        return {QString(), object.value(QStringLiteral("code")).toInt(0),
                object.value(QStringLiteral("message")).toString(),
                object.value(QStringLiteral("warnings")).toObject().value(QStringLiteral("outcomeUnknown")).toBool()};
    }
    return {text, 0, QString()};
}
