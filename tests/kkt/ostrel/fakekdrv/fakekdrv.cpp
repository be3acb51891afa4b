// A stand-in for the register maker's driver library "libkdrv10.so" that the
// OSTREL tests load from a folder of their own. It exports the driver's
// entry points and one control entry, fakekdrv_control, which takes a JSON
// command: {"script": {...}} sets what the library answers and clears the
// call log, {"log": true} returns the call log as a JSON array and
// {"requests": true} the JSON tasks process_json was given, whole, in order.
//
// Script keys: "create" (result of libkdrv_create), "opens" (whether an open
// leaves the connection open), "closes" (whether a close closes it),
// "delay_ms" (how long open and process_json block), "create_delay_ms" and
// "settings_delay_ms" (how long create and set_settings block), "hang" (a
// list of the calls among "create", "set_settings", "open" and
// "process_json", or "process_json:<type>" for one task type, that block
// until {"release": true} comes), "answers" (by task
// "type": "answer", "code", "error", "result" of process_json, or "throws":
// process_json throws std::runtime_error with that text). A task of another
// type is answered {"type": <type>} with code 0.
//
// Built four times: complete, without libkdrv_process_json
// (FAKEKDRV_NO_PROCESS_JSON), without libkdrv_destroy (FAKEKDRV_NO_DESTROY)
// and without libkdrv_open (FAKEKDRV_NO_OPEN).
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#define FAKEKDRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeKdrvState
{
    std::mutex lock;
    QJsonObject script;
    QJsonArray log;
    // The tasks process_json took, as it took them.
    QJsonArray requests;
    QHash<QString, int> served; // process_json calls by task type
    QString param;
    bool opened = false;
    int lastCode = 0;
    QString lastError;
    int handles = 0;
    std::string controlReply;
    // Released hangs so far, and the calls hanging now.
    int releases = 0;
    int hanging = 0;
    std::condition_variable released;
};

FakeKdrvState &fakeKdrv()
{
    // Never destroyed: a call may still hang in it when the process ends.
    static FakeKdrvState *const state = new FakeKdrvState;
    return *state;
}

void fakeKdrvLog(const QString &entry)
{
    fakeKdrv().log.append(entry);
}

// Blocks the calling entry point as scripted: for the delay under `key`,
// then, when "hang" names `call`, until released. Called without the lock.
void fakeKdrvDelay(const QString &call, const char *key = "delay_ms")
{
    FakeKdrvState &s = fakeKdrv();
    std::unique_lock<std::mutex> guard(s.lock);
    const int ms = s.script.value(QLatin1String(key)).toInt();
    // "process_json:sell" hangs only the tasks of that type.
    const QJsonArray hangs = s.script.value(QStringLiteral("hang")).toArray();
    const bool hang = hangs.contains(call) || hangs.contains(call.section(QLatin1Char(':'), 0, 0));
    guard.unlock();
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (!hang)
        return;
    guard.lock();
    const int seen = s.releases;
    ++s.hanging;
    s.released.wait(guard, [&s, seen] { return s.releases != seen; });
    --s.hanging;
}

int fakeKdrvCopy(const QString &text, wchar_t *buffer, int size)
{
    const std::wstring wide = text.toStdWString();
    const int needed = static_cast<int>(wide.size()) + 1;
    if (buffer && needed <= size) {
        std::memcpy(buffer, wide.c_str(), sizeof(wchar_t) * wide.size());
        buffer[wide.size()] = L'\0';
    }
    return needed;
}

} // namespace

FAKEKDRV_EXPORT const char *fakekdrv_control(const char *command)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    const QJsonObject cmd = QJsonDocument::fromJson(QByteArray(command)).object();
    if (cmd.contains(QStringLiteral("release"))) {
        // Every call hanging now returns; {"hanging": n} tells how many
        // were.
        ++s.releases;
        s.released.notify_all();
        s.controlReply = "{}";
    } else if (cmd.contains(QStringLiteral("hanging"))) {
        s.controlReply = std::to_string(s.hanging);
    } else if (cmd.contains(QStringLiteral("script"))) {
        s.script = cmd.value(QStringLiteral("script")).toObject();
        s.log = QJsonArray();
        s.requests = QJsonArray();
        s.served.clear();
        s.controlReply = "{}";
    } else if (cmd.contains(QStringLiteral("requests"))) {
        s.controlReply = QJsonDocument(s.requests).toJson(QJsonDocument::Compact).toStdString();
    } else {
        s.controlReply = QJsonDocument(s.log).toJson(QJsonDocument::Compact).toStdString();
    }
    return s.controlReply.c_str();
}

FAKEKDRV_EXPORT int libkdrv_create(void **handle)
{
    FakeKdrvState &s = fakeKdrv();
    fakeKdrvDelay(QStringLiteral("create"), "create_delay_ms");
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("create"));
    const int result = s.script.value(QStringLiteral("create")).toInt(0);
    if (result == 0) {
        ++s.handles;
        *handle = &s;
    }
    return result;
}

#ifndef FAKEKDRV_NO_DESTROY
FAKEKDRV_EXPORT int libkdrv_destroy(void **handle)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(*handle == &s ? QStringLiteral("destroy") : QStringLiteral("destroy-bad-handle"));
    *handle = nullptr;
    return 0;
}
#endif

FAKEKDRV_EXPORT int libkdrv_set_settings(void *, const wchar_t *settings)
{
    FakeKdrvState &s = fakeKdrv();
    fakeKdrvDelay(QStringLiteral("set_settings"), "settings_delay_ms");
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("set_settings:") + QString::fromWCharArray(settings));
    return 0;
}

#ifndef FAKEKDRV_NO_OPEN
FAKEKDRV_EXPORT int libkdrv_open(void *)
{
    FakeKdrvState &s = fakeKdrv();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        fakeKdrvLog(QStringLiteral("open"));
    }
    fakeKdrvDelay(QStringLiteral("open"));
    std::lock_guard<std::mutex> guard(s.lock);
    s.opened = s.script.value(QStringLiteral("opens")).toBool(true);
    return s.opened ? 0 : -1;
}
#endif

FAKEKDRV_EXPORT int libkdrv_close(void *)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("close"));
    if (s.script.value(QStringLiteral("closes")).toBool(true))
        s.opened = false;
    return 0;
}

FAKEKDRV_EXPORT int libkdrv_is_opened(void *)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.opened ? 1 : 0;
}

FAKEKDRV_EXPORT int libkdrv_set_param_str(void *, int param, const wchar_t *value)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    s.param = QString::fromWCharArray(value);
    fakeKdrvLog(QStringLiteral("set_param_str:%1:%2").arg(param).arg(s.param.size()));
    return 0;
}

#ifndef FAKEKDRV_NO_PROCESS_JSON
FAKEKDRV_EXPORT int libkdrv_process_json(void *)
{
    FakeKdrvState &s = fakeKdrv();
    QString type;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const QJsonObject request = QJsonDocument::fromJson(s.param.toUtf8()).object();
        type = request.value(QStringLiteral("type")).toString();
        fakeKdrvLog(QStringLiteral("process_json:") + type);
        s.requests.append(request);
    }
    fakeKdrvDelay(QStringLiteral("process_json:") + type);
    std::lock_guard<std::mutex> guard(s.lock);
    const QJsonObject answers = s.script.value(QStringLiteral("answers")).toObject();
    if (!answers.contains(type)) {
        s.param = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), type}}).toJson(QJsonDocument::Compact));
        s.lastCode = 0;
        s.lastError = QString();
        return 0;
    }
    const QJsonValue scripted = answers.value(type);
    const int call = s.served[type]++;
    QJsonObject a = scripted.toObject();
    if (scripted.isArray()) {
        const QJsonArray sequence = scripted.toArray();
        a = sequence.isEmpty() ? QJsonObject() : sequence.at(qMin(call, sequence.size() - 1)).toObject();
    }
    // A call that breaks off after it took the task (the link lost mid-way
    // in a library that reports it by an exception).
    if (a.contains(QStringLiteral("throws")))
        throw std::runtime_error(a.value(QStringLiteral("throws")).toString().toStdString());
    s.param = a.value(QStringLiteral("answer")).toString();
    s.lastCode = a.value(QStringLiteral("code")).toInt();
    s.lastError = a.value(QStringLiteral("error")).toString();
    return a.value(QStringLiteral("result")).toInt(0);
}
#endif

FAKEKDRV_EXPORT int libkdrv_get_param_str(void *, int param, wchar_t *buffer, int size)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("get_param_str:%1:%2").arg(param).arg(size));
    return fakeKdrvCopy(s.param, buffer, size);
}

FAKEKDRV_EXPORT int libkdrv_error_code(void *)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("error_code"));
    return s.lastCode;
}

FAKEKDRV_EXPORT int libkdrv_error_description(void *, wchar_t *buffer, int size)
{
    FakeKdrvState &s = fakeKdrv();
    std::lock_guard<std::mutex> guard(s.lock);
    fakeKdrvLog(QStringLiteral("error_description:%1").arg(size));
    return fakeKdrvCopy(s.lastError, buffer, size);
}
