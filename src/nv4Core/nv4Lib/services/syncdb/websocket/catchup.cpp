#include "catchup.h"

#include "services/syncdb/shared/wirebudget.h"
#include "shared/appexception.h"
#include "shared/futurechain.h"

#include <utility>

CatchUp::CatchUp(Read read, Send send, Ended ended, Unsent unsent, Address address)
    : m_read(std::move(read))
    , m_send(std::move(send))
    , m_ended(std::move(ended))
    , m_unsent(std::move(unsent))
    , m_address(std::move(address))
    , m_batchBytes(WireBudget::setBytes)
{
    m_link = OwnerLink::of(this);
}

CatchUp::~CatchUp()
{
    m_link->close();
}

void CatchUp::start(const QString &peer, const QList<Sync> &pending, const QString &run)
{
    State state;
    // A link that replaces another: what went on the closed one may be lost.
    stop(peer);
    if (const auto before = m_catchUps.constFind(peer); before != m_catchUps.constEnd()) {
        // The rows held for the terminal go with whichever catch-up it gets:
        // a held row sent to the server meanwhile is no longer in the outbox.
        state.held = before->held;
        state.fresh = before->fresh;
        // The same run took every batch it answered (it applies a set it
        // answered, link or no link); another, or one that names none, may
        // hold none of them.
        if (!run.isEmpty() && before->run == run) {
            state.lastId = before->lastId;
            state.lastRead = before->lastRead;
            state.ahead = before->ahead;
        }
    }
    state.generation = ++m_generation;
    state.run = run;
    QSet<QString> held;
    for (const Sync &row : std::as_const(state.held))
        held.insert(row.uuid);
    // The rows announced and not sent yet (a backlog of a busy kitchen may
    // be thousands) are held from before: the rows announced from now on
    // go ahead of them.
    for (const Sync &row : pending) {
        if (!held.contains(row.uuid))
            state.held.append(row);
    }
    m_catchUps.insert(peer, state);
    // The first batch is read once the registering call has returned: the
    // side that accepted the link replies with its handshake after
    // registering, and an outbox read that finishes at once would otherwise
    // put the batch on the link first, where the other side, still waiting
    // for the handshake, drops it and never answers.
    QMetaObject::invokeMethod(
        this,
        [this, peer, generation = state.generation] {
            const auto current = m_catchUps.constFind(peer);
            if (current != m_catchUps.constEnd() && current->generation == generation)
                next(peer);
        },
        Qt::QueuedConnection);
}

void CatchUp::stop(const QString &peer, const QList<Sync> &unsent)
{
    const auto found = m_catchUps.find(peer);
    if (found == m_catchUps.end() || !found->linked)
        return;
    State &state = *found;
    if (state.overrun) {
        // Rows it was sent live were let go unanswered: caught up from the
        // oldest row once back.
        m_catchUps.erase(found);
        return;
    }
    // The batch awaiting its answer may not have reached the terminal: it
    // is read again from where it began, its rows held again ahead of the
    // others (each may have left the outbox meanwhile). Rows held after it
    // come after it in the outbox, but for those that went ahead: each
    // went with every row of its record the terminal had not had, so they
    // go again together, where they stand or before.
    if (!state.batch.isEmpty()) {
        for (const Sync &row : std::as_const(state.batch))
            state.ahead.remove(row.uuid);
        state.held = state.batch + state.held;
        state.lastId = state.batchFrom;
        state.batch.clear();
        // Those announced while it was linked go ahead first again.
        state.fresh.unite(state.batchFresh);
    }
    state.batchFresh.clear();
    if (state.ended) {
        // The rows sent to it live whose set it did not answer, and those
        // announced and not sent yet, may not have reached it: held for it,
        // in their order, ahead of the rows announced from now on.
        QList<Sync> kept;
        QSet<QString> seen;
        const auto keep = [&kept, &seen](const QList<Sync> &rows) {
            for (const Sync &row : rows) {
                if (!seen.contains(row.uuid)) {
                    seen.insert(row.uuid);
                    kept.append(row);
                }
            }
        };
        for (const auto &set : std::as_const(state.live))
            keep(set.rows);
        keep(unsent);
        keep(state.held);
        state.held = kept;
    }
    state.live.clear();
    state.liveRows = 0;
    state.liveBytes = 0;
    state.batchBytes = 0;
    state.requestIds.clear();
    state.resend.reset();
    state.turn = 0;
    state.linked = false;
    state.left = ++m_leavings;
    // A read under way, a first read queued and the resend timer are of
    // the link that went.
    state.generation = ++m_generation;
    // What it holds is bounded in bytes; in rows, what is announced while
    // it is away (the rows held as it went were held while it was linked).
    state.awayRows = 0;
    state.heldBytes = WireBudget::rowsBytes(state.held);
    if (state.heldBytes > mostHeldAwayBytes) {
        m_catchUps.erase(found);
        return;
    }
    forgetOldest();
}

void CatchUp::forgetOldest()
{
    qsizetype away = 0;
    auto oldest = m_catchUps.end();
    for (auto it = m_catchUps.begin(); it != m_catchUps.end(); ++it) {
        if (it->linked)
            continue;
        ++away;
        if (oldest == m_catchUps.end() || it->left < oldest->left)
            oldest = it;
    }
    if (away > mostRemembered)
        m_catchUps.erase(oldest);
}

void CatchUp::clear()
{
    m_catchUps.clear();
}

void CatchUp::announced(const QList<Sync> &rows)
{
    for (auto it = m_catchUps.begin(); it != m_catchUps.end();) {
        State &state = *it;
        // Caught up and linked: it takes them live.
        if (state.linked && state.ended) {
            ++it;
            continue;
        }
        for (const Sync &row : rows) {
            if (state.lastRead.contains(row.uuid))
                continue;
            state.held.append(row);
            if (state.linked) {
                state.fresh.insert(row.uuid);
            } else {
                ++state.awayRows;
                state.heldBytes += WireBudget::rowBytes(row);
            }
        }
        if (!state.linked && (state.awayRows > mostHeldAway || state.heldBytes > mostHeldAwayBytes)) {
            // Away too long to be remembered: caught up from the oldest row
            // once back.
            it = m_catchUps.erase(it);
            continue;
        }
        ++it;
    }
}

bool CatchUp::answered(const QString &requestId)
{
    for (auto it = m_catchUps.begin(); it != m_catchUps.end(); ++it) {
        if (!it->requestIds.contains(requestId))
            continue;
        it->requestIds.clear();
        it->batch.clear();
        if (it->resend)
            it->resend->stop();
        // A copy: the catch-up may end (and its entry go) at once.
        const QString peer = it.key();
        next(peer);
        return true;
    }
    return false;
}

void CatchUp::sentLive(const QString &peer, const QString &requestId, const QList<Sync> &rows, qsizetype bytes)
{
    const auto found = m_catchUps.find(peer);
    if (found == m_catchUps.end() || !found->linked || !found->ended || rows.isEmpty())
        return;
    State &state = *found;
    if (bytes < 0)
        bytes = WireBudget::rowsBytes(rows);
    state.live.append({requestId, rows, bytes});
    state.liveRows += rows.size();
    state.liveBytes += bytes;
    while (state.liveRows > mostHeldAway || state.liveBytes > mostHeldAwayBytes) {
        state.liveRows -= state.live.constFirst().rows.size();
        state.liveBytes -= state.live.constFirst().bytes;
        state.live.removeFirst();
        state.overrun = true;
    }
}

void CatchUp::answeredBy(const QString &peer, const QString &requestId)
{
    const auto found = m_catchUps.find(peer);
    if (found == m_catchUps.end())
        return;
    State &state = *found;
    for (qsizetype i = 0; i < state.live.size(); ++i) {
        if (state.live.at(i).requestId == requestId) {
            state.liveRows -= state.live.at(i).rows.size();
            state.liveBytes -= state.live.at(i).bytes;
            state.live.removeAt(i);
            return;
        }
    }
}

bool CatchUp::setAside(const Sync &row, qsizetype bytes)
{
    if (bytes <= m_batchBytes)
        return false;
    NV_LOG_REPEATED(m_warnings, QStringLiteral("catch_up/too-large"),
                    "[SYNC][WEBSOCKET] op=catch_up status=set_aside reason=too-large table="
                        << row.name << " uuid=" << row.uuid << " bytes=" << bytes << " bound=" << m_batchBytes);
    return true;
}

QList<QList<Sync>> CatchUp::batchesOf(const QList<Sync> &rows)
{
    QList<QList<Sync>> batches;
    QList<Sync> batch;
    qsizetype bytes = 0;
    for (const Sync &row : rows) {
        const qsizetype size = WireBudget::rowBytes(row);
        if (setAside(row, size))
            continue;
        if (batch.size() >= maxBatchRows || bytes + size > m_batchBytes) {
            batches.append(std::exchange(batch, {}));
            bytes = 0;
        }
        batch.append(row);
        bytes += size;
    }
    if (!batch.isEmpty())
        batches.append(batch);
    return batches;
}

void CatchUp::next(const QString &peer)
{
    const auto found = m_catchUps.find(peer);
    if (found == m_catchUps.end())
        return;
    found->turn = ++m_turns;
    readNext();
}

void CatchUp::readNext()
{
    // One outbox read at a time for all the catch-ups, the one waiting
    // longest first: terminals that link and go at once under a flood
    // leave no reads queued on the pool behind them (a catch-up waiting
    // its turn goes with its link).
    if (m_reading != 0)
        return;
    auto next = m_catchUps.end();
    for (auto it = m_catchUps.begin(); it != m_catchUps.end(); ++it) {
        if (it->turn != 0 && (next == m_catchUps.end() || it->turn < next->turn))
            next = it;
    }
    if (next == m_catchUps.end())
        return;
    next->turn = 0;
    const QString peer = next.key();
    const quint64 generation = next->generation;
    m_reading = generation;
    // Room for held rows that may go ahead of the rows still to come, and
    // for the rows of their records that had none in the last batch.
    const qsizetype room = next->held.isEmpty() ? 0 : qMax(next->held.size(), next->roomWanted);
    next->readLimit = maxBatchRows - (m_older ? int(qMin<qsizetype>(room, mostAhead)) : 0);
    // The query ends on a pool thread; its result comes back through the
    // link, never to an object that is being destroyed.
    const std::shared_ptr<OwnerLink> link = m_link;
    chain(m_read(next->lastId, next->readLimit))
        .then([link, peer, generation](const QList<Sync> &rows) {
            link->use([&](QObject *owner) {
                auto *catchUp = static_cast<CatchUp *>(owner);
                link->post([catchUp, peer, generation, rows]() { catchUp->rowsRead(peer, generation, rows); });
            });
        })
        .onFailed([link, peer, generation](const AppException &e) {
            link->use([&](QObject *owner) {
                auto *catchUp = static_cast<CatchUp *>(owner);
                link->post([catchUp, peer, generation, message = e.message(), description = e.description()]() {
                    catchUp->readFailed(peer, generation, message, description);
                });
            });
        });
}

void CatchUp::readEnded(quint64 generation)
{
    if (m_reading == generation)
        m_reading = 0;
    // The next catch-up's read goes once this one's rows are handled.
    QMetaObject::invokeMethod(this, &CatchUp::readNext, Qt::QueuedConnection);
}

void CatchUp::rowsRead(const QString &peer, quint64 generation, const QList<Sync> &rows)
{
    readEnded(generation);
    const auto current = m_catchUps.find(peer);
    // The link went (or came again and started afresh).
    if (current == m_catchUps.end() || current->generation != generation)
        return;
    State &state = *current;
    state.batchFrom = state.lastId;
    state.batchFresh.clear();
    QHash<QString, qsizetype> heldAt;
    for (qsizetype i = 0; i < state.held.size(); ++i)
        heldAt.insert(state.held.at(i).uuid, i);
    // The rows read, in order, each behind the held rows announced before
    // it that the read passed (sent to the server meanwhile), as many as
    // the batch takes by rows and bytes.
    QList<Sync> batch;
    qsizetype bytes = 0;
    qsizetype taken = 0;
    // False when the batch is full (the row goes in the next one); a row
    // too large for any batch is set aside, not added.
    const auto add = [&](const Sync &row) {
        if (batch.size() >= maxBatchRows)
            return false;
        const qsizetype size = WireBudget::rowBytes(row);
        if (setAside(row, size))
            return true;
        if (bytes + size > m_batchBytes)
            return false;
        batch.append(row);
        bytes += size;
        return true;
    };
    state.lastRead.clear();
    for (const Sync &row : rows) {
        if (state.ahead.remove(row.uuid)) {
            // Sent ahead of the catch-up already.
            state.lastId = row.id;
            state.lastRead.insert(row.uuid);
            continue;
        }
        const qsizetype at = heldAt.value(row.uuid, -1);
        if (at >= 0 && at < taken) {
            // Announced ahead of a row it follows in the outbox: it is in the
            // batch already.
            state.lastId = row.id;
            state.lastRead.insert(row.uuid);
            continue;
        }
        // The rows passed go first, as many as the batch takes; the row
        // is read again with the next batch.
        while (taken < at && add(state.held.at(taken)))
            ++taken;
        if (taken < at || !add(row))
            break;
        if (at >= 0)
            taken = at + 1;
        state.lastId = row.id;
        state.lastRead.insert(row.uuid);
    }
    for (qsizetype i = 0; i < taken; ++i)
        state.fresh.remove(state.held.at(i).uuid);
    state.held.remove(0, taken);
    if (batch.isEmpty() && rows.size() >= state.readLimit) {
        // Every row of a whole page had gone ahead already: the outbox goes
        // on past them.
        next(peer);
        return;
    }
    if (batch.isEmpty()) {
        // The outbox is read to its end: the held rows left came after
        // every row the catch-up sent, and from now on the terminal takes
        // the new rows live, behind them.
        end(peer, state);
        return;
    }
    state.batch = batch;
    state.batchBytes = bytes;
    state.requestIds.clear();
    // Rows still to come in the outbox: a held row whose record the
    // terminal has whole so far need not wait for them. (At the outbox's
    // end the held rows go at once anyway.)
    if (m_older && rows.size() >= state.readLimit && !state.held.isEmpty() && batch.size() < maxBatchRows) {
        // The rows announced while linked first, oldest first, then those
        // held from before, newest first (those of the last time away go
        // before a backlog the catch-up reaches anyway).
        QList<Sync> candidates;
        QList<Sync> before;
        const qsizetype most = maxBatchRows - batch.size();
        for (const Sync &row : std::as_const(state.held)) {
            if (state.fresh.contains(row.uuid) && candidates.size() < most)
                candidates.append(row);
        }
        for (auto row = state.held.crbegin(); row != state.held.crend() && before.size() < most; ++row) {
            if (!state.fresh.contains(row->uuid))
                before.append(*row);
        }
        candidates.append(before.first(qMin(before.size(), most - candidates.size())));
        // The one outbox read at a time goes on until it is back.
        m_reading = generation;
        const std::shared_ptr<OwnerLink> link = m_link;
        chain(m_older(candidates, maxOlderRows))
            .then([link, peer, generation, candidates](const QList<Sync> &older) {
                link->use([&](QObject *owner) {
                    auto *catchUp = static_cast<CatchUp *>(owner);
                    link->post([catchUp, peer, generation, candidates, older]() {
                        catchUp->olderRead(peer, generation, candidates, true, older);
                    });
                });
            })
            .onFailed([link, peer, generation, candidates](const AppException &) {
                link->use([&](QObject *owner) {
                    auto *catchUp = static_cast<CatchUp *>(owner);
                    link->post([catchUp, peer, generation, candidates]() {
                        catchUp->olderRead(peer, generation, candidates, false, {});
                    });
                });
            });
        return;
    }
    send(peer, state);
}

void CatchUp::olderRead(const QString &peer, quint64 generation, const QList<Sync> &candidates, bool found,
                        const QList<Sync> &older)
{
    readEnded(generation);
    const auto current = m_catchUps.find(peer);
    // The link went: the batch is held again with the rest.
    if (current == m_catchUps.end() || current->generation != generation)
        return;
    State &state = *current;
    // A held row goes ahead with every row of its record the terminal has
    // not had, in the same batch, where the terminal merges a record's rows
    // by their times: those the outbox still holds unsent beyond the
    // catch-up's last row (not sent ahead yet) and those held for it, also
    // the ones the server upload took meanwhile (older than any of the
    // record's rows still unsent: the upload takes the oldest first). They
    // are not sent again when the catch-up reaches them. A read that fails,
    // or that may have left rows out, lets none go ahead.
    const auto recordOf = [](const Sync &row) { return row.name + QLatin1Char('\n') + row.entity_uuid; };
    QHash<QString, QList<Sync>> unsent;
    QSet<QString> unsentRows;
    QSet<QString> asked;
    if (found && older.size() < maxOlderRows) {
        for (const Sync &row : older) {
            if (row.id > state.lastId && !state.ahead.contains(row.uuid)) {
                unsent[recordOf(row)].append(row);
                unsentRows.insert(row.uuid);
            }
        }
        for (const Sync &row : candidates)
            asked.insert(row.uuid);
    }
    // The held rows of the candidates' records, in their order: the
    // candidates and the others.
    QHash<QString, QList<Sync>> heldOf;
    for (const Sync &row : candidates)
        heldOf.insert(recordOf(row), {});
    for (const Sync &row : std::as_const(state.held)) {
        const auto of = heldOf.find(recordOf(row));
        if (of != heldOf.end() && !unsentRows.contains(row.uuid))
            of->append(row);
    }
    // Each record once, as its first candidate comes; one that cannot go
    // now waits whole.
    QSet<QString> seen;
    QSet<QString> sentAhead;
    qsizetype wanted = 0;
    for (const Sync &candidate : candidates) {
        const QString record = recordOf(candidate);
        if (asked.isEmpty() || seen.contains(record))
            continue;
        seen.insert(record);
        const QList<Sync> held = heldOf.value(record);
        const QList<Sync> still = unsent.value(record);
        const qsizetype rows = held.size() + still.size();
        const qsizetype bytes = WireBudget::rowsBytes(held) + WireBudget::rowsBytes(still);
        if (state.batchBytes + bytes > m_batchBytes) {
            // Too large for this batch: it waits for the catch-up.
            continue;
        }
        if (state.batch.size() + rows > maxBatchRows || sentAhead.size() + rows > mostAhead) {
            // The next batch makes room for it, where a batch may.
            if (rows <= mostAhead)
                wanted += rows;
            continue;
        }
        // The record's held rows that were not asked about (taken by the
        // server), the rows still unsent, then the ones asked about.
        QList<Sync> with;
        for (const Sync &row : held) {
            if (!asked.contains(row.uuid))
                with.append(row);
        }
        with.append(still);
        for (const Sync &row : held) {
            if (asked.contains(row.uuid))
                with.append(row);
        }
        for (const Sync &row : std::as_const(with)) {
            state.ahead.insert(row.uuid);
            sentAhead.insert(row.uuid);
            state.batch.append(row);
        }
        state.batchBytes += bytes;
    }
    state.held.removeIf([&sentAhead](const Sync &row) { return sentAhead.contains(row.uuid); });
    for (const QString &uuid : std::as_const(sentAhead)) {
        if (state.fresh.remove(uuid))
            state.batchFresh.insert(uuid);
    }
    state.roomWanted = wanted;
    send(peer, state);
}

void CatchUp::send(const QString &peer, State &state)
{
    NV_LOG_DEBUG("[SYNC][WEBSOCKET] op=catch_up id=" << peer << " rows=" << state.batch.size());
    const QString requestId = m_send(peer, state.batch);
    state.requestIds.insert(requestId);
    state.crossing = true;
    // A batch whose answer never comes (lost on the way, or dropped by the
    // other side) goes again once the link has had nothing left to carry
    // for a whole ping cycle (resendDue()): the rest of the catch-up waits
    // on it.
    // Rows received twice are merged like any other received row. The timer
    // is the catch-up's own and goes with it when the link goes, so a
    // terminal that links and leaves at once leaves nothing waiting for a
    // ping cycle (a single shot with a context waits its time out even once
    // its context has gone).
    if (!state.resend) {
        state.resend.reset(new QTimer, [](QTimer *timer) {
            timer->stop();
            timer->deleteLater();
        });
        state.resend->setSingleShot(true);
        connect(state.resend.get(), &QTimer::timeout, this,
                [this, peer, generation = state.generation] { resendDue(peer, generation); });
    }
    state.resend->start(m_resendMs);
    state.lastRequestId = requestId;
}

void CatchUp::resendDue(const QString &peer, quint64 generation)
{
    const auto waiting = m_catchUps.find(peer);
    // Answered (the next batch is being read), or the link went.
    if (waiting == m_catchUps.end() || waiting->generation != generation || waiting->requestIds.isEmpty())
        return;
    // Still crossing, or crossed only since the last cycle (the other side
    // may still be reading it): the answer comes behind it.
    const bool crossing = m_unsent(peer) > 0;
    if (crossing || waiting->crossing) {
        waiting->crossing = crossing;
        waiting->resend->start(m_resendMs);
        return;
    }
    NV_LOG_REPEATED(m_warnings, QStringLiteral("catch_up/unanswered/") + m_address(peer),
                    "[SYNC][WEBSOCKET] op=catch_up status=unanswered id="
                        << RepeatedLog::nameOf(peer) << " request_id=" << waiting->lastRequestId);
    send(peer, *waiting);
}

void CatchUp::readFailed(const QString &peer, quint64 generation, const QString &message,
                         const QString &description)
{
    readEnded(generation);
    NV_LOG_WARNING("[SYNC][WEBSOCKET] op=catch_up status=error id=" << RepeatedLog::nameOf(peer) << " msg=" << message
                                                                  << " desc=" << description);
    const auto current = m_catchUps.find(peer);
    if (current == m_catchUps.end() || current->generation != generation)
        return;
    // The new rows held for it were not sent to it live: they go now, as
    // at the end of a catch-up.
    end(peer, *current);
}

void CatchUp::end(const QString &peer, State &state)
{
    // Kept with where it ended: a link of the same run that comes after
    // this one goes on from there.
    const QList<Sync> left = std::exchange(state.held, {});
    state.fresh.clear();
    state.ended = true;
    state.lastRead.clear();
    state.ahead.clear();
    state.resend.reset();
    m_ended(peer, left);
}
