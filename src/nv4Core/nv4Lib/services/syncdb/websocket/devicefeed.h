#pragma once

#include <QHash>
#include <QJsonObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "services/syncdb/ilocalsyncdbservice.h"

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
//
// A change set of any size reaches the devices as "sync" requests that a
// device takes: write() cuts its rows into texts of at most maxTextRows
// rows and maxTextBytes bytes, well under a device's bound on a message,
// each handed like any other text. A row too large for such a text goes in
// a text of its own of at most maxRowTextBytes.
class DeviceFeed
{
public:
    // Writes `text` to device `device`'s link.
    using Send = std::function<void(const QString &device, const QString &text)>;
    using Keep = std::function<bool()>;
    // The texts kept for devices joining a build, at most (UTF-16 bytes).
    static constexpr qint64 maxJournalBytes = 16 * 1024 * 1024;
    // A text written for the devices holds at most this many rows and this
    // many UTF-8 bytes. A device's answers to its commands leave behind the
    // texts already written to its link, and a text once begun goes whole:
    // small texts keep that wait to about a second of a slow handheld's
    // link (some 200 kB/s) during a download of any size.
    static constexpr int maxTextRows = 10000;
    static constexpr qint64 maxTextBytes = 256 * 1024;
    // A text holding one row too large for a text of maxTextBytes is at most
    // this large: under the largest message a device takes, with room left
    // for what may wrap the text on its way (the frame's header).
    static constexpr qint64 maxRowTextBytes = ILocalSyncDbService::maxMessageSize - 64 * 1024;
    struct TextBounds
    {
        int rows = maxTextRows;
        qint64 bytes = maxTextBytes;
        // A text of a single row.
        qint64 rowBytes = maxRowTextBytes;
    };
    // The size below which a text passed on whole is sure to fit the bound:
    // a UTF-16 unit is at most three UTF-8 bytes.
    static bool fitsWhole(const QString &text) { return text.size() * 3 <= maxTextBytes; }

    // Writes the rows of `data` ({"table":[row,...],...}, a "sync" request's
    // data) as "sync" requests from peer `from`, tables and their rows in
    // order, each within `bounds`, and gives each text to `take` as soon as
    // it is written. A row too large for a text of `bounds.bytes` goes alone
    // in a text of at most `bounds.rowBytes`; a row too large even for that
    // is left out and logged with its table and uuid (a device still gets
    // it with its next tables). Safe on any thread.
    static void write(const QJsonObject &data, const QString &from, const std::function<void(QString)> &take,
                      TextBounds bounds);
    static void write(const QJsonObject &data, const QString &from, const std::function<void(QString)> &take)
    {
        write(data, from, take, TextBounds());
    }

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
