#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

// Base of every configuration record kept as JSON in the `config` table.
// Records are values: held, copied and compared by value, never deleted
// through this base (it has no virtual destructor on purpose).
class IConfig
{
public:
    // The record's key in the `config` table.
    virtual QString name() const = 0;
    // The comparison form of the record (not written back to the table).
    virtual QJsonObject toJSON() const = 0;

    // Two records are equal when their comparison forms are equal.
    bool operator==(const IConfig &other) const;

    // A stored value parsed as JSON: its object (or array); anything else,
    // invalid JSON included, gives an empty object (or array), from which a
    // record takes its defaults.
    static QJsonObject objectFromStored(const QByteArray &value);
    static QJsonArray arrayFromStored(const QByteArray &value);

    // Reading rules of the JSON constructors: an int takes a whole JSON number
    // within the int range, a flag only JSON true or false, a text only a JSON
    // string; anything else (an absent key included) gives the fallback.
    static int readInt(const QJsonObject &json, QStringView key, int fallback);
    static bool readBool(const QJsonObject &json, QStringView key, bool fallback);
    static QString readString(const QJsonObject &json, QStringView key,
                              const QString &fallback = QString());

protected:
    IConfig() = default;
    IConfig(const IConfig &) = default;
    IConfig &operator=(const IConfig &) = default;
    ~IConfig() = default;
};
