#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <memory>

class ILogsApi;
class LogWriter;

// Uploads the unsent records of the log database, at most 100 at a time,
// and marks them sent once the server has taken them. One upload runs at a
// time: start() while an upload is in progress starts nothing.
//
// Every fifth failed upload in a row hands the text
// "Не удалось отправить логи: <message>" to the push callback (from the
// thread that saw the failure) and the count starts again; a successful
// upload resets the count. Nothing waits on a thread: each step continues
// in a continuation of the previous one's future.
class LogUpload
{
public:
    using PushFn = std::function<void(const QString &text)>;

    static constexpr int batchSize = 100;
    static constexpr int failuresBeforePush = 5;

    // writer and api must outlive this object; api may be null, and then
    // start() does nothing.
    LogUpload(LogWriter *writer, ILogsApi *api, PushFn push);
    // An upload still in progress continues without touching the writer, the
    // api or the callback again.
    ~LogUpload();

    LogUpload(const LogUpload &) = delete;
    LogUpload &operator=(const LogUpload &) = delete;

    // Starts one upload unless one is in progress. Returns the future of the
    // upload in progress (the new one, or the one already running); it
    // finishes when that upload has ended, whatever its outcome.
    QFuture<void> start();

    bool isRunning() const;
    int failureCount() const;

    // The upload form of one row of `logs`: "timestamp", "level", "message",
    // "file", "line" and "function".
    static QJsonObject recordToJson(const QSqlRecord &row);

    // Shared with the steps of an upload in progress (defined in the source).
    struct State;

private:
    std::shared_ptr<State> m_state;
};
