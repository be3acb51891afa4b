#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "logtestsupport.h"

#include "services/syncdb/websocket/catchup.h"
#include "shared/appexception.h"

// The catch-up of a terminal newly linked: the outbox rows in its order,
// with the new rows announced meanwhile going in its batches where they
// stand in the outbox (also those the outbox no longer holds as unsent),
// and whatever it held handed back when it ends, however it ends.
class TstCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void announcedRowsGoInTheOutboxOrder_data();
    void announcedRowsGoInTheOutboxOrder();
    void aFailedReadHandsBackWhatItHeld();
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
// back; every batch is answered at once.
struct Taker
{
    QList<quint64> outbox;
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
                    rows << row(id);
            }
            promise.addResult(rows);
        }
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
    QList<quint64> carried;
    for (const QList<quint64> &batch : std::as_const(taker.batches))
        carried << batch;
    QCOMPARE(carried, sent);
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

QTEST_GUILESS_MAIN(TstCatchUp)
#include "tst_catchup.moc"
