#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>
#include <optional>

#include "logtestsupport.h"

#include "services/syncdb/websocket/catchup.h"
#include "shared/appexception.h"

// The catch-up of a terminal newly linked: the outbox rows in its order,
// with the new rows announced meanwhile going in its batches where they
// stand in the outbox (also those the outbox no longer holds as unsent),
// and whatever it held handed back when it ends, however it ends; a
// catch-up whose link goes goes on where its last answered batch left it
// when the same run of the terminal links again.
class TstCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void announcedRowsGoInTheOutboxOrder_data();
    void announcedRowsGoInTheOutboxOrder();
    void aFailedReadHandsBackWhatItHeld();
    void aCatchUpGoesOnWhereItsLinkLeftIt_data();
    void aCatchUpGoesOnWhereItsLinkLeftIt();
    void aTerminalAwayForGoodIsForgotten_data();
    void aTerminalAwayForGoodIsForgotten();
    void heldRowsGoAheadWithTheirRecords_data();
    void heldRowsGoAheadWithTheirRecords();
    void pagesSentAheadAreReadPast_data();
    void pagesSentAheadAreReadPast();
    void rowsHeldFromBeforeHoldNoNewRowBack_data();
    void rowsHeldFromBeforeHoldNoNewRowBack();
    void aRowAheadInABatchLostGoesAheadAgain();
    void rowsSentLiveAreKeptUntilAnswered_data();
    void rowsSentLiveAreKeptUntilAnswered();
    void batchesStayWithinTheirBytes();
};

namespace {

const QString kPeer = QStringLiteral("kt-taker");

Sync row(quint64 id)
{
    Sync sync;
    sync.id = id;
    sync.uuid = QStringLiteral("row-%1").arg(id);
    sync.name = QStringLiteral("order");
    sync.entity_uuid = QStringLiteral("order-%1").arg(id);
    return sync;
}

QList<quint64> ids(const QList<Sync> &rows)
{
    QList<quint64> out;
    for (const Sync &sync : rows)
        out << sync.id;
    return out;
}

// An outbox of unsent rows the catch-up reads, and what it sends and hands
// back; every batch is answered at once, up to `answering` batches.
struct Taker
{
    QList<quint64> outbox;
    int answering = std::numeric_limits<int>::max();
    // The record of a row, where it is not the row's own.
    QHash<quint64, QString> records;
    // The letters of a row's comment, where it has one.
    QHash<quint64, int> letters;
    // The read (counted from 1) that fails, if any.
    int failingRead = 0;
    int reads = 0;
    QList<QList<quint64>> batches;
    std::optional<QList<quint64>> ended;
    CatchUp *catchUp = nullptr;

    QFuture<QList<Sync>> read(quint64 afterId, int limit)
    {
        QPromise<QList<Sync>> promise;
        promise.start();
        if (++reads == failingRead) {
            promise.setException(DBException());
        } else {
            QList<Sync> rows;
            for (quint64 id : std::as_const(outbox)) {
                if (id > afterId && rows.size() < limit)
                    rows << rowOf(id);
            }
            promise.addResult(rows);
        }
        promise.finish();
        return promise.future();
    }

    Sync rowOf(quint64 id) const
    {
        Sync sync = row(id);
        sync.entity_uuid = records.value(id, sync.entity_uuid);
        if (letters.contains(id))
            sync.body.insert(QStringLiteral("comment"), QString(letters.value(id), QLatin1Char('c')));
        return sync;
    }

    // As SyncModel::unsentOfEntities() finds them in the outbox.
    QFuture<QList<Sync>> older(const QList<Sync> &asked, int limit) const
    {
        QSet<QString> uuids;
        QSet<QString> named;
        quint64 newest = 0;
        for (const Sync &sync : asked) {
            uuids.insert(sync.uuid);
            named.insert(sync.entity_uuid);
            newest = qMax(newest, sync.id);
        }
        QList<Sync> found;
        for (quint64 id : outbox) {
            const Sync sync = rowOf(id);
            if (id < newest && named.contains(sync.entity_uuid) && !uuids.contains(sync.uuid)
                && found.size() < limit)
                found << sync;
        }
        QPromise<QList<Sync>> promise;
        promise.start();
        promise.addResult(found);
        promise.finish();
        return promise.future();
    }
};

std::unique_ptr<CatchUp> catchUpOf(Taker &taker)
{
    auto catchUp = std::make_unique<CatchUp>(
        [&taker](quint64 afterId, int limit) { return taker.read(afterId, limit); },
        [&taker](const QString &, const QList<Sync> &rows) {
            taker.batches << ids(rows);
            const QString requestId = QStringLiteral("req-%1").arg(taker.batches.size());
            if (taker.batches.size() > taker.answering)
                return requestId;
            // Answered once the sending has returned.
            QMetaObject::invokeMethod(
                taker.catchUp, [&taker, requestId] { taker.catchUp->answered(requestId); }, Qt::QueuedConnection);
            return requestId;
        },
        [&taker](const QString &, const QList<Sync> &held) { taker.ended = ids(held); },
        [](const QString &) { return qint64(0); }, [](const QString &) { return QString(); });
    taker.catchUp = catchUp.get();
    return catchUp;
}

QList<Sync> rows(const QList<quint64> &list)
{
    QList<Sync> out;
    for (quint64 id : list)
        out << row(id);
    return out;
}

// first..last, without `without`.
QList<quint64> range(quint64 first, quint64 last, const QList<quint64> &without = {})
{
    QList<quint64> out;
    for (quint64 id = first; id <= last; ++id) {
        if (!without.contains(id))
            out << id;
    }
    return out;
}

QList<quint64> joined(const QList<QList<quint64>> &batches)
{
    QList<quint64> out;
    for (const QList<quint64> &batch : batches)
        out << batch;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<quint64>)

void TstCatchUp::announcedRowsGoInTheOutboxOrder_data()
{
    QTest::addColumn<QList<quint64>>("outbox");
    QTest::addColumn<QList<quint64>>("announced");
    QTest::addColumn<QList<quint64>>("sent");
    QTest::addColumn<QList<quint64>>("left");
    // Announced rows the outbox still holds go once, where they stand.
    QTest::newRow("in the outbox") << QList<quint64>{1, 2, 3, 4} << QList<quint64>{3, 4} << QList<quint64>{1, 2, 3, 4}
                                   << QList<quint64>{};
    // Row 3 was sent to the server meanwhile: it goes before the row that
    // follows it in the outbox.
    QTest::newRow("sent to the server meanwhile")
        << QList<quint64>{1, 2, 4, 5} << QList<quint64>{3, 4, 5} << QList<quint64>{1, 2, 3, 4, 5} << QList<quint64>{};
    // Row 6, past the outbox's last row, is handed back with the end.
    QTest::newRow("after the last row") << QList<quint64>{1, 2} << QList<quint64>{6} << QList<quint64>{1, 2}
                                        << QList<quint64>{6};
}

void TstCatchUp::announcedRowsGoInTheOutboxOrder()
{
    QFETCH(QList<quint64>, outbox);
    QFETCH(QList<quint64>, announced);
    QFETCH(QList<quint64>, sent);
    QFETCH(QList<quint64>, left);
    Taker taker;
    taker.outbox = outbox;
    const auto catchUp = catchUpOf(taker);
    catchUp->start(kPeer, {});
    QVERIFY(catchUp->isCatchingUp(kPeer));
    catchUp->announced(rows(announced));
    QTRY_VERIFY(taker.ended.has_value());
    QVERIFY(!catchUp->isCatchingUp(kPeer));
    QCOMPARE(joined(taker.batches), sent);
    QCOMPARE(*taker.ended, left);
}

void TstCatchUp::aFailedReadHandsBackWhatItHeld()
{
    // The first batch goes; the read of the next fails. The rows announced
    // meanwhile were sent to the terminal neither live nor in the catch-up:
    // they come back with its end.
    logtest::LogRecords log;
    Taker taker;
    taker.outbox = {1, 2};
    taker.failingRead = 2;
    const auto catchUp = catchUpOf(taker);
    catchUp->start(kPeer, {});
    catchUp->announced(rows({7, 8}));
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(taker.batches, QList<QList<quint64>>{QList<quint64>({1, 2})});
    QCOMPARE(*taker.ended, QList<quint64>({7, 8}));
    QVERIFY(!catchUp->isCatchingUp(kPeer));
    QVERIFY(!log.take().filter(QStringLiteral("op=catch_up status=error")).isEmpty());
}

void TstCatchUp::aCatchUpGoesOnWhereItsLinkLeftIt_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("firstRun");
    QTest::addColumn<QString>("secondRun");
    QTest::addColumn<QList<quint64>>("carried");
    // The terminal links to an outbox of rows 1 to 1000 left from before;
    // 1001 and 1002 are made while it catches up, 1003 to 1201 while it is
    // away, and 1002 and 1150 are sent to the server as soon as made. The
    // first link takes `answered` batches of 500 rows (-1: the whole
    // catch-up) and goes with the next one unanswered. The same run goes on
    // from the first batch it did not answer; the rows held for it, on the
    // first link or while it was away, go in their place.
    const QList<quint64> whole = range(1, 1201);
    QTest::newRow("same run") << 1 << "run-1" << "run-1" << range(501, 1201);
    QTest::newRow("same run, nothing answered") << 0 << "run-1" << "run-1" << whole;
    // Started again, emptied, or of an earlier version that names no run:
    // from the oldest row, with what was held for it.
    QTest::newRow("another run") << 1 << "run-1" << "run-2" << whole;
    QTest::newRow("no run named now") << 1 << "run-1" << "" << whole;
    QTest::newRow("no run named ever") << 1 << "" << "" << whole;
    // A catch-up that had ended (1002 went at its end) goes on from there.
    QTest::newRow("ended, same run") << -1 << "run-1" << "run-1" << range(1003, 1201);
    QTest::newRow("ended, another run") << -1 << "run-1" << "run-2" << range(1, 1201, {1002});
}

void TstCatchUp::aCatchUpGoesOnWhereItsLinkLeftIt()
{
    QFETCH(int, answered);
    QFETCH(QString, firstRun);
    QFETCH(QString, secondRun);
    QFETCH(QList<quint64>, carried);
    Taker taker;
    const bool ends = answered < 0;
    taker.outbox = range(1, 1001);
    taker.answering = ends ? std::numeric_limits<int>::max() : answered;
    const auto catchUp = catchUpOf(taker);
    catchUp->start(kPeer, {}, firstRun);
    catchUp->announced(rows({1001, 1002}));
    if (ends) {
        QTRY_VERIFY(taker.ended.has_value());
        QCOMPARE(joined(taker.batches), range(1, 1001));
        QCOMPARE(*taker.ended, QList<quint64>{1002});
        taker.ended.reset();
    } else {
        QTRY_COMPARE(taker.batches.size(), answered + 1);
        QVERIFY(catchUp->isCatchingUp(kPeer));
    }
    catchUp->stop(kPeer);
    QVERIFY(!catchUp->isCatchingUp(kPeer));
    catchUp->announced(rows(range(1003, 1201)));
    taker.outbox = range(1, 1201, {1002, 1150});
    QTest::qWait(20);
    taker.batches.clear();
    taker.answering = std::numeric_limits<int>::max();
    catchUp->start(kPeer, {}, secondRun);
    QVERIFY(catchUp->isCatchingUp(kPeer));
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(joined(taker.batches), carried);
    QCOMPARE(*taker.ended, QList<quint64>{});
}

void TstCatchUp::aTerminalAwayForGoodIsForgotten_data()
{
    QTest::addColumn<int>("othersAway");
    QTest::addColumn<int>("madeAway");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("within the bounds") << CatchUp::mostRemembered - 1 << 100 << true;
    QTest::newRow("more terminals away") << CatchUp::mostRemembered << 100 << false;
    QTest::newRow("more rows made") << 0 << int(CatchUp::mostHeldAway) + 1 << false;
}

void TstCatchUp::aTerminalAwayForGoodIsForgotten()
{
    // A terminal takes the first of the outbox's 1,000 rows and goes; other
    // terminals link and go after it, and rows are made meanwhile. Beyond
    // the bounds its catch-up is forgotten: back, it is caught up from the
    // oldest row.
    QFETCH(int, othersAway);
    QFETCH(int, madeAway);
    QFETCH(bool, remembered);
    Taker taker;
    taker.outbox = range(1, 1000);
    taker.answering = 1;
    const auto catchUp = catchUpOf(taker);
    catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_COMPARE(taker.batches.size(), 2);
    catchUp->stop(kPeer);
    for (int i = 0; i < othersAway; ++i) {
        const QString other = QStringLiteral("kt-other-%1").arg(i);
        catchUp->start(other, {}, QStringLiteral("run-1"));
        catchUp->stop(other);
    }
    // Sent to the server as soon as made.
    catchUp->announced(rows(range(5001, 5000 + madeAway)));
    QTest::qWait(20);
    taker.batches.clear();
    taker.answering = std::numeric_limits<int>::max();
    catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(taker.batches.value(0).value(0), remembered ? quint64(501) : quint64(1));
    QCOMPARE(joined(taker.batches).size(), remembered ? 500 : 1000);
    QCOMPARE(taker.ended->size(), remembered ? madeAway : 0);
}

void TstCatchUp::heldRowsGoAheadWithTheirRecords_data()
{
    QTest::addColumn<QList<quint64>>("record");
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("inBatch");
    // An outbox of 1,500 rows; a dish's record, whose rows stand at
    // `record` in it (none: they all went to the server before), is moved
    // `moves` times while the terminal catches up (rows 1501 on). The moves
    // go in the first batch, ahead of the rest of the outbox, or with the
    // record's rows still to come in the next (the first made no room for
    // them); a record with more rows than may go ahead waits for the
    // catch-up to reach them.
    QTest::newRow("record taken already") << QList<quint64>{200} << 1 << 0;
    QTest::newRow("record not in the outbox") << QList<quint64>{} << 1 << 0;
    QTest::newRow("two moves") << QList<quint64>{200} << 2 << 0;
    QTest::newRow("record still to come") << QList<quint64>{700, 1400} << 1 << 1;
    QTest::newRow("record too long to go ahead") << range(1300, 1300 + CatchUp::mostAhead) << 1 << 2;
}

void TstCatchUp::heldRowsGoAheadWithTheirRecords()
{
    QFETCH(QList<quint64>, record);
    QFETCH(int, moves);
    QFETCH(int, inBatch);
    Taker taker;
    taker.outbox = range(1, 1500);
    const QString dish = QStringLiteral("dish-1");
    for (quint64 id : std::as_const(record))
        taker.records.insert(id, dish);
    QList<Sync> moved;
    for (int i = 0; i < moves; ++i) {
        taker.outbox << 1501 + i;
        taker.records.insert(1501 + i, dish);
        moved << taker.rowOf(1501 + i);
    }
    const auto catchUp = catchUpOf(taker);
    catchUp->setOlder([&taker](const QList<Sync> &asked, int limit) { return taker.older(asked, limit); });
    catchUp->start(kPeer, {});
    catchUp->announced(moved);
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(*taker.ended, QList<quint64>{});
    // Every row once, each batch within the bound.
    QList<quint64> carried = joined(taker.batches);
    for (const QList<quint64> &batch : std::as_const(taker.batches))
        QVERIFY(batch.size() <= CatchUp::maxBatchRows);
    std::sort(carried.begin(), carried.end());
    QCOMPARE(carried, taker.outbox);
    // The moves go behind every row of their record.
    const QList<quint64> batch = taker.batches.value(inBatch);
    for (int i = 0; i < moves; ++i) {
        const quint64 move = 1501 + i;
        QVERIFY2(batch.contains(move), qPrintable(QString::number(move)));
        for (quint64 id : std::as_const(record)) {
            const qsizetype at = joined(taker.batches).indexOf(id);
            QVERIFY(at < joined(taker.batches).indexOf(move));
        }
        if (i > 0)
            QVERIFY(batch.indexOf(move - 1) < batch.indexOf(move));
    }
}

void TstCatchUp::pagesSentAheadAreReadPast_data()
{
    QTest::addColumn<int>("after");
    // 2,000 rows, then 600 moves of dishes of their own, announced as the
    // catch-up starts, then `after` rows: the moves go ahead 100 a batch,
    // so that the catch-up comes to a whole page of rows it has sent
    // already, with the outbox going on behind it.
    QTest::newRow("rows after the moves") << 100;
    QTest::newRow("the moves last") << 0;
}

void TstCatchUp::pagesSentAheadAreReadPast()
{
    QFETCH(int, after);
    Taker taker;
    taker.outbox = range(1, 2600 + after);
    const auto catchUp = catchUpOf(taker);
    catchUp->setOlder([&taker](const QList<Sync> &asked, int limit) { return taker.older(asked, limit); });
    catchUp->start(kPeer, {});
    catchUp->announced(rows(range(2001, 2600)));
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(*taker.ended, QList<quint64>{});
    // Every row once, the moves ahead of where they stand.
    QList<quint64> carried = joined(taker.batches);
    QVERIFY(carried.indexOf(2001) < carried.indexOf(2000));
    std::sort(carried.begin(), carried.end());
    QCOMPARE(carried, taker.outbox);
}

void TstCatchUp::rowsHeldFromBeforeHoldNoNewRowBack_data()
{
    QTest::addColumn<bool>("unsent");
    QTest::addColumn<bool>("dropped");
    // The terminal links to an outbox of 2,000 rows and goes before it
    // answers a batch; 3,000 rows are made while it is away (held for it),
    // or they are still waiting to be sent live as it links again (a busy
    // kitchen's backlog). Back, it is caught up from the oldest row; a row
    // made as it links goes in the first batch or the next, ahead of those
    // from before, which all go too.
    QTest::newRow("made while away") << false << false;
    QTest::newRow("not sent yet") << true << false;
    // The link goes again after a batch and the row is made while it is
    // down (a short absence amid the catch-up): it goes in the first batch
    // or the next once the link is back.
    QTest::newRow("made while the catch-up's link is down") << false << true;
}

void TstCatchUp::rowsHeldFromBeforeHoldNoNewRowBack()
{
    QFETCH(bool, unsent);
    QFETCH(bool, dropped);
    Taker taker;
    taker.outbox = range(1, 2000);
    taker.answering = 0;
    const auto catchUp = catchUpOf(taker);
    catchUp->setOlder([&taker](const QList<Sync> &asked, int limit) { return taker.older(asked, limit); });
    catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_COMPARE(taker.batches.size(), 1);
    catchUp->stop(kPeer);
    taker.outbox = range(1, 5000);
    if (!unsent)
        catchUp->announced(rows(range(2001, 5000)));
    taker.batches.clear();
    taker.answering = dropped ? 1 : std::numeric_limits<int>::max();
    catchUp->start(kPeer, unsent ? rows(range(2001, 5000)) : QList<Sync>{}, QStringLiteral("run-1"));
    QList<QList<quint64>> before;
    if (dropped) {
        QTRY_COMPARE(taker.batches.size(), 2);
        catchUp->stop(kPeer);
        before = std::exchange(taker.batches, {});
        taker.answering = std::numeric_limits<int>::max();
    }
    taker.outbox << 5001;
    catchUp->announced(rows({5001}));
    if (dropped)
        catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_VERIFY(taker.ended.has_value());
    QVERIFY2(taker.batches.value(0).contains(5001) || taker.batches.value(1).contains(5001),
             qPrintable(QStringLiteral("in batch %1 of %2")
                            .arg(std::find_if(taker.batches.cbegin(), taker.batches.cend(),
                                              [](const QList<quint64> &batch) { return batch.contains(5001); })
                                 - taker.batches.cbegin())
                            .arg(taker.batches.size())));
    QList<quint64> carried = joined(before) + joined(taker.batches);
    std::sort(carried.begin(), carried.end());
    carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
    QCOMPARE(carried, taker.outbox);
}

void TstCatchUp::aRowAheadInABatchLostGoesAheadAgain()
{
    // 3,000 rows are held from before as the terminal links to an outbox of
    // 5,000; a row made as it links goes ahead in the first batch, which
    // the link takes with it. Linked again, the row goes in the first batch
    // or the next once more, ahead of those from before.
    Taker taker;
    taker.outbox = range(1, 5001);
    taker.answering = 0;
    const auto catchUp = catchUpOf(taker);
    catchUp->setOlder([&taker](const QList<Sync> &asked, int limit) { return taker.older(asked, limit); });
    catchUp->start(kPeer, rows(range(2001, 5000)), QStringLiteral("run-1"));
    catchUp->announced(rows({5001}));
    QTRY_COMPARE(taker.batches.size(), 1);
    QVERIFY(taker.batches.first().contains(5001));
    catchUp->stop(kPeer);
    taker.batches.clear();
    taker.answering = std::numeric_limits<int>::max();
    catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_VERIFY(taker.ended.has_value());
    QVERIFY(taker.batches.value(0).contains(5001) || taker.batches.value(1).contains(5001));
}

void TstCatchUp::rowsSentLiveAreKeptUntilAnswered_data()
{
    QTest::addColumn<QString>("secondRun");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QList<quint64>>("carried");
    // Caught up, the terminal is sent rows 10 and 11 in one set and 12 in
    // another, live; it answers the second; row 13 is announced and not
    // sent yet when its link goes. The server upload takes them all. Back,
    // as the same run or another, it is sent those it did not answer.
    QTest::newRow("same run") << "run-1" << false << QList<quint64>{10, 11, 13};
    QTest::newRow("another run") << "run-2" << false << QList<quint64>{10, 11, 13};
    // Both sets answered: only the row not sent.
    QTest::newRow("both answered") << "run-1" << true << QList<quint64>{13};
}

void TstCatchUp::rowsSentLiveAreKeptUntilAnswered()
{
    QFETCH(QString, secondRun);
    QFETCH(bool, answered);
    QFETCH(QList<quint64>, carried);
    Taker taker;
    const auto catchUp = catchUpOf(taker);
    catchUp->start(kPeer, {}, QStringLiteral("run-1"));
    QTRY_VERIFY(taker.ended.has_value());
    QVERIFY(!catchUp->isCatchingUp(kPeer));
    catchUp->announced(rows({10, 11, 12, 13}));
    catchUp->sentLive(kPeer, QStringLiteral("live-1"), rows({10, 11}));
    catchUp->sentLive(kPeer, QStringLiteral("live-2"), rows({12}));
    catchUp->answeredBy(kPeer, QStringLiteral("live-2"));
    // Another terminal's answer lets go of nothing kept for this one.
    catchUp->answeredBy(QStringLiteral("kt-other"), QStringLiteral("live-1"));
    if (answered)
        catchUp->answeredBy(kPeer, QStringLiteral("live-1"));
    catchUp->stop(kPeer, rows({13}));
    taker.ended.reset();
    catchUp->start(kPeer, {}, secondRun);
    QTRY_VERIFY(taker.ended.has_value());
    QCOMPARE(joined(taker.batches), QList<quint64>{});
    QCOMPARE(*taker.ended, carried);
}

void TstCatchUp::batchesStayWithinTheirBytes()
{
    // Rows of 3,000 letters, batches of at most 10,000 bytes: three rows a
    // batch. Row 5, of 20,000 letters, goes in none: it is set aside, once,
    // with a warning, and the catch-up goes past it; so is row 9, held for
    // the terminal and no longer in the outbox (its warning counted with
    // the first's cause).
    logtest::LogRecords log;
    Taker taker;
    taker.outbox = range(1, 12, {9});
    for (quint64 id = 1; id <= 12; ++id)
        taker.letters.insert(id, id == 5 || id == 9 ? 20000 : 3000);
    const auto catchUp = catchUpOf(taker);
    catchUp->setBatchBytes(10000);
    catchUp->start(kPeer, {taker.rowOf(9)});
    QTRY_VERIFY(taker.ended.has_value());
    const QList<QList<quint64>> batches{{1, 2, 3}, {4, 6, 7}, {8, 10, 11}, {12}};
    QCOMPARE(taker.batches, batches);
    const QStringList setAside = log.take().filter(QStringLiteral("op=catch_up status=set_aside reason=too-large"));
    QCOMPARE(setAside.size(), 1);
    QVERIFY(setAside.at(0).contains(QStringLiteral("row-5")));
    // What is sent at the end, cut alike.
    QList<QList<quint64>> ended;
    for (const QList<Sync> &batch : catchUp->batchesOf({taker.rowOf(1), taker.rowOf(5), taker.rowOf(2),
                                                         taker.rowOf(3), taker.rowOf(4)}))
        ended << ids(batch);
    QCOMPARE(ended, (QList<QList<quint64>>{{1, 2, 3}, {4}}));
}

QTEST_GUILESS_MAIN(TstCatchUp)
#include "tst_catchup.moc"
