#pragma once

#include <QHash>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What this terminal's waiter devices receive after their tables: every
// change set the terminal has stored or passes on, master or not (its own
// outbox batches, the sets of peers and devices once the applier has stored
// them, their rows applied later, the rows the server pass stored), each
// once per device and never back to the device it came from.
//
// It is fed only after the change has committed, on its owner's thread, and
// numbers what it hands out: mark() taken before an "initDB" answer's
// snapshot is read is below the number of every change committed after the
// snapshot, so a device sent everything after the mark (live on its link,
// or from the journal when it linked later) misses nothing its answer
// lacks. The journal keeps the texts only while `keep` says a device may
// still join a build (bounded, the oldest go first); a device whose missed
// texts are no longer all kept gets a build of its own.
class DeviceFeed
{
public:
    // Writes `text` to device `device`'s link.
    using Send = std::function<void(const QString &device, const QString &text)>;
    using Keep = std::function<bool()>;
    // The texts kept for devices joining a build, at most (UTF-16 bytes).
    static constexpr qint64 maxJournalBytes = 16 * 1024 * 1024;

    DeviceFeed(Send send, Keep keep);

    // A device's link was registered (or replaced) / went.
    void linked(const QString &device);
    void unlinked(const QString &device);

    // Hands a stored change (a "sync" request's text) to every linked device
    // but `from` (empty: it came from no device).
    void hand(const QString &text, const QString &from = QString());

    // Whether a text handed now would reach a device, linked or joining a
    // build: when not, a text need not be built for it.
    bool wanted() const { return !m_devices.isEmpty() || (m_keep && m_keep()); }

    // The texts handed out so far.
    quint64 mark() const { return m_seq; }
    // The texts handed out after `since` and before `device` linked (what it
    // missed of them), or nothing when some of them are no longer kept.
    std::optional<QStringList> missedSince(const QString &device, quint64 since) const;

private:
    struct Handed
    {
        quint64 seq = 0;
        QString text;
        QString from;
    };

    Send m_send;
    Keep m_keep;
    // Linked devices -> the texts handed out before they linked.
    QHash<QString, quint64> m_devices;
    quint64 m_seq = 0;
    QQueue<Handed> m_journal;
    qint64 m_journalBytes = 0;
    // Every text up to this one has left the journal.
    quint64 m_droppedUpTo = 0;
};
