/*
 * Checks how Repeater::repeat runs an asynchronous operation again when it fails with the
 * exception type named in the template, here DBException. ScriptedOperation plays the operation:
 * each attempt takes the next letter of a script, notes its start time and finishes from a timer
 * on the main thread. outcome() turns the event loop until the run ends and reduces the result to
 * a short text. Attempts and retries depend on that loop, so nothing moves on while a test merely
 * holds the future.
 */
#include <QElapsedTimer>
#include <QSqlError>
#include <QTest>
#include <QTimer>

#include "kkt/shared/appexception.h"
#include "services/kkt/repeater.h"
#include "shared/appexception.h"

namespace {

// An operation whose attempts fail as scripted ('d' a database error, 't' a
// text error, 'k' the register library's text error, anything else
// success), each finished on the main thread's next turn; it notes when each
// attempt started.
struct ScriptedOperation
{
    QString script;
    // Its size is also the number of attempts so far and thus the index of the next script letter.
    QList<qint64> startedAtMs;
    QElapsedTimer clock;

    // The returned function keeps a pointer to this object, which must stay in place and alive
    // until the run has ended. The clock starts here, before any attempt.
    std::function<QFuture<void>()> fn()
    {
        clock.start();
        return [this] {
            // An attempt beyond the end of the script succeeds, so one retry too many shows in the
            // count of attempts and not as an index out of range.
            const QChar step = startedAtMs.size() < script.size() ? script.at(startedAtMs.size()) : QChar('s');
            startedAtMs << clock.elapsed();
            // QPromise cannot be copied, so the timer's function shares it. That also keeps it
            // alive after the attempt has returned its future.
            auto promise = QSharedPointer<QPromise<void>>::create();
            promise->start();
            QTimer::singleShot(0, qApp, [promise, step] {
                if (step == QLatin1Char('d'))
                    promise->setException(DBException(QSqlError(QString(), QStringLiteral("locked"), QSqlError::StatementError)));
                else if (step == QLatin1Char('t'))
                    promise->setException(TextException(QStringLiteral("text"), QStringLiteral("detail")));
                else if (step == QLatin1Char('k'))
                    promise->setException(KktPrintingShared::TextException(QStringLiteral("kkt"), QString()));
                // Reached on success and failure alike: the future counts as finished only after
                // this, with or without an exception stored.
                promise->finish();
            });
            return promise->future();
        };
    }
};

// "ok", or the message of the failure the run ended with.
QString outcome(QFuture<void> future)
{
    // Waiting with qWaitFor keeps the event loop turning. A blocking wait on the future would stop
    // the main thread, on which the attempts' timers have to fire.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        return QStringLiteral("unfinished");
    try {
        // The future is finished by now, so this does not block; it throws the stored exception,
        // if there is one.
        future.waitForFinished();
        return QStringLiteral("ok");
    } catch (const DBException &e) {
        return QStringLiteral("db:") + e.description();
    } catch (const AppException &e) {
        return QStringLiteral("app:") + e.message();
    } catch (const KktPrintingShared::AppException &e) {
        return QStringLiteral("kkt:") + e.message();
    }
}

} // namespace

class TstRepeater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runs_data();
    void runs();
    void retriesTenMillisecondsApart();
    void neverCallsTheOperationItself();
};

void TstRepeater::runs_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("result");
    QTest::newRow("success at once") << "s" << 5 << 1 << "ok";
    QTest::newRow("two db errors then success") << "dds" << 5 << 3 << "ok";
    // The count is the total of attempts, not of retries after the first: with 5 the fifth error
    // is reported, and the success that stands sixth in the script is never reached.
    QTest::newRow("fifth db error reported") << "ddddds" << 5 << 5 << "db:locked";
    QTest::newRow("count 1 no retry") << "ds" << 1 << 1 << "db:locked";
    // A count of zero or below still gives one attempt, and its error is reported without a retry.
    QTest::newRow("count 0 one attempt") << "ds" << 0 << 1 << "db:locked";
    QTest::newRow("count -3 one attempt") << "s" << -3 << 1 << "ok";
    QTest::newRow("text error at once") << "tds" << 5 << 1 << "app:text";
    // The database error is retried, but the text error of the second attempt ends the run at
    // once, with three attempts still allowed.
    QTest::newRow("db then text error") << "dts" << 5 << 2 << "app:text";
    QTest::newRow("register error at once") << "ks" << 5 << 1 << "kkt:kkt";
}

void TstRepeater::runs()
{
    QFETCH(QString, script);
    QFETCH(int, count);
    QFETCH(int, attempts);
    QFETCH(QString, result);
    ScriptedOperation op{script, {}, {}};
    QCOMPARE(outcome(Repeater::repeat<void, DBException>(op.fn(), count, 10)), result);
    // Several times the retry gap of 10 ms, so an attempt started after the reported end would
    // still be counted.
    QTest::qWait(50);
    QCOMPARE(op.startedAtMs.size(), attempts);
}

void TstRepeater::retriesTenMillisecondsApart()
{
    ScriptedOperation op{QStringLiteral("dds"), {}, {}};
    QCOMPARE(outcome(Repeater::repeat<void, DBException>(op.fn(), 5, 10)), QStringLiteral("ok"));
    QCOMPARE(op.startedAtMs.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const qint64 gap = op.startedAtMs.at(i) - op.startedAtMs.at(i - 1);
        // The gap runs from start to start and includes the turn in which the failed attempt
        // finishes, so it can exceed 10 ms. The wide upper bound allows for a busy machine.
        QVERIFY2(gap >= 10 && gap < 1000, qPrintable(QString::number(gap)));
    }
}

void TstRepeater::neverCallsTheOperationItself()
{
    ScriptedOperation op{QStringLiteral("s"), {}, {}};
    const QFuture<void> future = Repeater::repeat<void, DBException>(op.fn(), 5, 10);
    // No event loop has run since the call, so an attempt noted here would have been started by
    // repeat() itself, on the caller's stack.
    QVERIFY(op.startedAtMs.isEmpty());
    QCOMPARE(outcome(future), QStringLiteral("ok"));
    QCOMPARE(op.startedAtMs.size(), 1);
}

QTEST_MAIN(TstRepeater)
#include "tst_repeater.moc"
