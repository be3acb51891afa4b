/*
 * Lets a test set the answers of the scripted driver library and read back the requests that
 * reached it, through function pointers resolved after loading. The script lives inside the
 * library, one per process, so several drivers in a test share its answers and request numbers. A
 * test checks isValid() once, then resets, scripts answers, runs the code under test and reads
 * requests() or types(). The free functions keep the event loop running meanwhile, so that queued
 * signals reach the test.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QLibrary>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "kkt/lirion/lirionlibrarywrapper.h"

// The control of the scripted stand-in of the driver library
// (tests/kkt/lirion/scriptedlib), loaded from NV_LIRION_SCRIPTED_DIR: the
// same library object the code under test loads from there.
class LirionScript
{
public:
    LirionScript()
        : m_library(QDir(QStringLiteral(NV_LIRION_SCRIPTED_DIR)).absoluteFilePath(LirionLibraryWrapper::fileName()))
    {
        // A failed load or a missing export shows up here just as a null pointer, so isValid() has
        // to be checked before the other calls, which use the pointers unguarded.
        m_library.load();
        m_reset = reinterpret_cast<void (*)()>(m_library.resolve("lirionscript_reset"));
        m_answer = reinterpret_cast<void (*)(const char *, const char *)>(m_library.resolve("lirionscript_answer"));
        m_once = reinterpret_cast<void (*)(const char *, const char *)>(m_library.resolve("lirionscript_answer_once"));
        m_delay = reinterpret_cast<void (*)(int)>(m_library.resolve("lirionscript_delay"));
        m_count = reinterpret_cast<int (*)()>(m_library.resolve("lirionscript_count"));
        m_request = reinterpret_cast<int (*)(int, char *, int)>(m_library.resolve("lirionscript_request"));
    }

    static QString folder() { return QStringLiteral(NV_LIRION_SCRIPTED_DIR); }
    bool isValid() const { return m_reset && m_answer && m_once && m_delay && m_count && m_request; }

    void reset() { m_reset(); }
    // The answer to tasks of `type` ("{n}" becomes the request's number).
    void answer(const char *type, const QString &text) { m_answer(type, text.toUtf8().constData()); }
    void answerOnce(const char *type, const QString &text) { m_once(type, text.toUtf8().constData()); }
    // The null text erases the standing answer, so a request of this type returns 0; answers
    // queued by answerOnce() stay and are still used first.
    void silence(const char *type) { m_answer(type, nullptr); }
    void delay(int ms) { m_delay(ms); }

    QStringList requests() const
    {
        QStringList out;
        const int count = m_count();
        for (int i = 0; i < count; ++i) {
            // The first call has no buffer and gives the length without the terminator:
            // {"type":"sell"} is 15 bytes, so 16 are reserved and the second call fills them
            // whole.
            QByteArray text(m_request(i, nullptr, 0) + 1, '\0');
            m_request(i, text.data(), int(text.size()));
            out << QString::fromUtf8(text.constData());
        }
        return out;
    }

    // The "type" of each request, in order.
    QStringList types() const
    {
        QStringList out;
        for (const QString &request : requests())
            out << QJsonDocument::fromJson(request.toUtf8()).object().value(QStringLiteral("type")).toString();
        return out;
    }

private:
    QLibrary m_library;
    void (*m_reset)() = nullptr;
    void (*m_answer)(const char *, const char *) = nullptr;
    void (*m_once)(const char *, const char *) = nullptr;
    void (*m_delay)(int) = nullptr;
    int (*m_count)() = nullptr;
    int (*m_request)(int, char *, int) = nullptr;
};

// Runs the event loop until the future finished (at most `ms`).
template<typename T>
bool lirionWait(const QFuture<T> &future, int ms = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

// The condition runs on each turn and once more after the loop, so it should have no side effects.
template<typename Condition>
bool lirionWaitFor(Condition condition, int ms = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs for the full time with no early end, to give an unwanted extra signal or request the chance
// to arrive before a test counts them.
inline void lirionIdle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
