#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// The tables of an "initDB" answer, written as text on a worker thread:
// all of them are read in one read transaction (one moment of the
// database), each with one query, and its rows are written to UTF-8 JSON
// as they come, so the answer is never held as a JSON object of every table
// besides its text. The text is the answer's "payload" object exactly as
// QJsonDocument writes it compact (tables, then each row's columns, in key
// order), so that one build serves every device that asks for the same
// tables: each device's answer is its own head and tail around it.
struct InitDbText
{
    // The tables asked for, sorted and each once: the key that devices
    // asking at the same time share a build by.
    QStringList tables;
    // {"table":[{row},...],...}; empty when no table was asked for.
    QByteArray payload;
    // The payload's size in bytes (also when over the bound, where it is
    // not kept).
    qint64 size = 0;
    // Over the bound given to write(): the payload was dropped, `size` says
    // how large it is.
    bool tooLarge = false;
    // Set when a table could not be read; reading stopped there.
    bool failed = false;
    QString table;
    QString error;
    // An owner's mark taken before the build's read began (see
    // WebSocketIOHandler::setDeviceRelays).
    quint64 relayMark = 0;

    // The sorted, unique table names of a request.
    static QStringList keyOf(const QStringList &names);

    // Reads `tables` (keyOf() names) on the calling thread's connection and
    // writes them. A name the table map does not know reads the empty
    // table name, which fails like any unreadable table. Once the payload
    // passes `bound` the rows are still written, one at a time, to learn
    // its size, but no longer kept.
    static QSharedPointer<InitDbText> write(const QStringList &tables, const QMap<QString, QString> &tableNames,
                                            qint64 bound);

    // A JSON string of `text` as QJsonDocument writes it, quotes included.
    static void appendString(QByteArray &out, const QString &text);
};

// One device's "initDB" answer: its head and tail around the shared
// payload, and the device's messages that left before it linked but after
// the build began (sent after the answer, so that it misses none).
struct InitDbAnswer
{
    QSharedPointer<const InitDbText> shared;
    // {"cmd":"initDB","from":"...","payload":  (without the last part when
    // there is no payload)
    QByteArray head;
    // ,"request_id":"...","status":"ok","to":"...","type":"response"}
    QByteArray tail;
    QStringList replay;

    // The head and tail of an answer to `requestId` for device `to`, from
    // `from`, around a payload (or with no "payload" key when it is empty).
    static InitDbAnswer of(const QSharedPointer<const InitDbText> &shared, const QString &from, const QString &to,
                           const QString &requestId);
    qint64 size() const;
    // The whole text (a copy: for tests and a link without its TCP socket).
    QByteArray text() const;
};

Q_DECLARE_METATYPE(InitDbAnswer)
