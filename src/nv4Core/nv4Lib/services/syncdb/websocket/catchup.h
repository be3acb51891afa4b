#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "entities/sync.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/ownerlink.h"

// The catch-up of the terminals newly linked to this one: each is sent the
// outbox rows not yet sent to the server, oldest first, maxBatchRows a
// "sync" request, the next once the previous is answered, so that changes
// made while the two were apart reach it. The outbox is read for one
// catch-up at a time, the one waiting longest first.
//
// While a terminal catches up, the outbox's new rows are not sent to it live
// (the caller asks isCatchingUp() before sending a batch to a terminal):
// they are held here as they are announced and go in the catch-up's own
// batches, in the outbox's order, so that no change reaches the terminal
// ahead of the row it changes. The catch-up reads the outbox by id and so
// reaches them; a held row that the catch-up passes without reading it (the
// server upload marked it sent meanwhile) goes in the batch of the first row
// after it. The catch-up ends at the first read with nothing to send: the
// held rows left (announced after the last row read) are handed back, and
// from then on the terminal takes the new rows live, behind them.
//
// A held row need not wait for the catch-up to reach it: it goes in the
// next batch, ahead of the outbox rows still to come, together with every
// row of its record the terminal has not had: those the outbox holds unsent
// beyond the catch-up's last row (setOlder()) and those held for it (also
// the ones the server upload took meanwhile), which the terminal merges
// with it by their times (at most mostAhead rows a batch go ahead, within
// maxBatchRows; a record with more waits for the catch-up). None of them is
// sent again when the catch-up reaches it. The rows announced while the
// terminal is linked go ahead first, oldest first (also once a link of its
// catch-up went and came again), then the others held for it (made while it
// was away, announced and not sent yet as it linked, or sent live on a link
// that went), newest first: however much was made while it was away, a
// cook's move reaches the terminal within a batch or two of its being made
// or of its link coming back, however long the catch-up, and never ahead
// of its record.
//
// A batch carries at most maxBatchRows rows and batchBytes() bytes of rows
// and rests (WireBudget), within what a peer takes: it ends before the row
// that would pass either bound, which goes in the next. A row too large to
// go even alone is set aside with a warning (counted by cause): the
// catch-up goes on past it and never sends it.
//
// A batch is sent again, under a new request id, only when its answer has
// not come in a whole ping cycle through which the link held nothing unsent
// (in its socket or the system's buffers): a batch still crossing a slow
// link is not sent again behind itself, and the answer to any copy of a
// batch lets the next one go. A link that takes nothing is closed by its ping check.
//
// A catch-up outlives its link. When the link goes, the batch awaiting its
// answer counts as not taken (its rows are held again, ahead of the others),
// and the rows announced while the terminal is away are held for it too. So
// are, once it is caught up, the rows sent to it live whose set it has not
// answered (sentLive()) and those announced and not sent yet: a row leaves
// what is kept for a terminal only with its answer, whatever the server
// upload marks meanwhile. When the same run of the same terminal links
// again (the run its handshake names), its catch-up goes on where the last
// answered batch left it, or,
// once ended, from the last row it read: a terminal takes a set it answered
// even when the link goes after the answer. A terminal that names no run
// (of an earlier version), or another run (started again, or on an emptied
// database), is caught up from the oldest row, with the rows held for it
// (the held rows go to it whether or not the server upload took them since;
// rows it answered, like any row the server took, are not sent again).
// A terminal away for good leaves a bounded trace: at most
// mostRemembered terminals away are remembered, each with at most
// mostHeldAway rows announced while it is away (and as many sent live
// unanswered) and mostHeldAwayBytes of rows held (WireBudget); beyond that
// it is forgotten and caught up from the oldest row once it is back.
//
// Lives on its owner's thread.
class CatchUp : public QObject
{
public:
    // Most outbox rows in one batch.
    static constexpr int maxBatchRows = 500;
    // Most terminals away whose catch-up is remembered, most rows announced
    // while one is away, and most bytes of the rows held for it.
    static constexpr int mostRemembered = 16;
    static constexpr qsizetype mostHeldAway = 5000;
    static constexpr qsizetype mostHeldAwayBytes = 4 * 1024 * 1024;
    // Most held rows a batch takes ahead of the outbox rows still to come,
    // and most older rows of their records read to judge them.
    static constexpr int mostAhead = 100;
    static constexpr int maxOlderRows = 2000;

    // Up to `limit` unsent outbox rows above id `afterId`, oldest first.
    using Read = std::function<QFuture<QList<Sync>>(quint64 afterId, int limit)>;
    // Up to `limit` unsent outbox rows of the records of `rows` older than
    // the newest of them and not among them, oldest first
    // (SyncModel::unsentOfEntities()).
    using Older = std::function<QFuture<QList<Sync>>(const QList<Sync> &rows, int limit)>;
    // Sends `rows` to terminal `peer` as one "sync" request; its request id.
    using Send = std::function<QString(const QString &peer, const QList<Sync> &rows)>;
    // The catch-up of `peer` has ended (the outbox read to its end, or a
    // read failed); `held`, the new rows announced
    // during it that it did not send, in their order.
    using Ended = std::function<void(const QString &peer, const QList<Sync> &held)>;
    // The bytes the link to `peer` holds unsent, in its socket and the
    // system's buffers (0 when there is no link).
    using Unsent = std::function<qint64(const QString &peer)>;
    // The terminal's address, for the logs.
    using Address = std::function<QString(const QString &peer)>;

    CatchUp(Read read, Send send, Ended ended, Unsent unsent, Address address);
    ~CatchUp() override;

    // A ping cycle, after which a batch still unanswered may go again.
    void setResendInterval(int ms) { m_resendMs = ms; }
    // Lets held rows go ahead of the catch-up with their records' rows;
    // unset, they wait for it.
    void setOlder(Older older) { m_older = std::move(older); }
    // The bytes of rows and rests a batch carries at most
    // (WireBudget::setBytes unless set).
    void setBatchBytes(qsizetype bytes) { m_batchBytes = bytes; }
    qsizetype batchBytes() const { return m_batchBytes; }
    // `rows` cut into batches within the bounds, in their order; a row too
    // large to go alone is set aside (logged) and in none of them.
    QList<QList<Sync>> batchesOf(const QList<Sync> &rows);

    // Starts the catch-up of terminal `peer`, newly linked (or linked
    // anew): where its last one left it when `run` names the run that
    // catch-up was of, else from the oldest row. `pending`, the outbox's
    // announced rows not sent live yet. The first batch is read once the
    // calling code has returned.
    void start(const QString &peer, const QList<Sync> &pending, const QString &run = QString());
    // The link to `peer` went: its catch-up waits for the terminal to link
    // again, holding the rows announced meanwhile. `unsent`, the outbox's
    // announced rows not sent live yet (held for it with the rows it was
    // sent live and did not answer).
    void stop(const QString &peer, const QList<Sync> &unsent = {});
    void clear();

    bool isCatchingUp(const QString &peer) const
    {
        const auto found = m_catchUps.constFind(peer);
        return found != m_catchUps.constEnd() && found->linked && !found->ended;
    }
    // New outbox rows, as announced: held for every terminal catching up.
    void announced(const QList<Sync> &rows);
    // True when `requestId` is a catch-up batch's (one of its copies): its
    // catch-up goes on.
    bool answered(const QString &requestId);
    // `rows` went to the caught-up terminal `peer` live, in the set
    // `requestId`: kept for it until it answers that set
    // (answeredBy()), and held for it when its link goes first. `bytes`,
    // their weight on the wire when the caller knows it already.
    void sentLive(const QString &peer, const QString &requestId, const QList<Sync> &rows, qsizetype bytes = -1);
    // Terminal `peer` answered the set `requestId`.
    void answeredBy(const QString &peer, const QString &requestId);

private:
    struct State
    {
        quint64 generation = 0;
        // The run of the terminal it is of, as its handshake named it
        // (empty: none named).
        QString run;
        // Its link is up; ended: the terminal takes the new rows live.
        bool linked = true;
        bool ended = false;
        // When it was left by its link (the order of the leavings).
        quint64 left = 0;
        // The id of the last outbox row read, and the one before the batch
        // awaiting its answer.
        quint64 lastId = 0;
        quint64 batchFrom = 0;
        // The batch awaiting its answer, and the request ids of its copies
        // (none while reading).
        QList<Sync> batch;
        qsizetype batchBytes = 0;
        QSet<QString> requestIds;
        QString lastRequestId;
        // The link held the batch, or some of it, unsent at the last look.
        bool crossing = false;
        // Waiting for its turn to read its next batch (the order of the
        // turns; 0: not waiting).
        quint64 turn = 0;
        // New outbox rows not yet in a batch, in the order announced, and,
        // while the terminal is away, their bytes and how many of them were
        // announced since it went.
        QList<Sync> held;
        qsizetype heldBytes = 0;
        qsizetype awayRows = 0;
        // The row uuids of the last outbox read (a row may be announced just
        // after a read has taken it).
        QSet<QString> lastRead;
        // The most outbox rows the read under way asks for, and the room
        // the rows that may go ahead wanted in the last batch.
        int readLimit = 0;
        qsizetype roomWanted = 0;
        // Rows sent ahead of the catch-up (not sent again when it reaches
        // them).
        QSet<QString> ahead;
        // Sends the batch again when it is unanswered and no longer
        // crossing; goes with the catch-up.
        std::shared_ptr<QTimer> resend;
        // The held rows announced while the terminal was linked, on this
        // link or an earlier one of the catch-up (they go ahead first).
        QSet<QString> fresh;
        // Those of them that went ahead in the batch awaiting its answer.
        QSet<QString> batchFresh;
        // Sets sent live to the caught-up terminal and not answered yet, in
        // the order sent, and their rows; past mostHeldAway rows the oldest
        // are let go and the terminal is caught up from the oldest row once
        // its link goes (overrun).
        struct LiveSet
        {
            QString requestId;
            QList<Sync> rows;
            qsizetype bytes = 0;
        };
        QList<LiveSet> live;
        qsizetype liveRows = 0;
        qsizetype liveBytes = 0;
        bool overrun = false;
    };

    void next(const QString &peer);
    void readNext();
    void readEnded(quint64 generation);
    void rowsRead(const QString &peer, quint64 generation, const QList<Sync> &rows);
    void readFailed(const QString &peer, quint64 generation, const QString &message, const QString &description);
    void send(const QString &peer, State &state);
    // The older unsent rows of the records of held rows `candidates` are
    // `older` (not known when `found` is false): those that may go ahead go
    // in the batch with the rows of their records still to come; then the
    // batch goes.
    void olderRead(const QString &peer, quint64 generation, const QList<Sync> &candidates, bool found,
                   const QList<Sync> &older);
    // Ends the catch-up: the terminal takes the new rows live.
    void end(const QString &peer, State &state);
    // Keeps at most mostRemembered catch-ups of terminals away.
    void forgetOldest();
    // Whether `row` (of `bytes`) is too large for any batch: then it is
    // logged as set aside.
    bool setAside(const Sync &row, qsizetype bytes);
    void resendDue(const QString &peer, quint64 generation);

    std::shared_ptr<OwnerLink> m_link;
    Read m_read;
    Older m_older;
    Send m_send;
    Ended m_ended;
    Unsent m_unsent;
    Address m_address;
    int m_resendMs = 15000;
    qsizetype m_batchBytes;
    QHash<QString, State> m_catchUps;
    quint64 m_generation = 0;
    quint64 m_turns = 0;
    quint64 m_leavings = 0;
    // The generation of the catch-up whose outbox read is under way (0:
    // none).
    quint64 m_reading = 0;
    RepeatedLog m_warnings;
};
