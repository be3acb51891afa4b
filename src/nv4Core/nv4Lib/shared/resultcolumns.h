#pragma once

#include <QLatin1StringView>
#include <QSqlRecord>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <utility>

// Reads the records of one statement's result by column name at the cost of
// reading them by position. QSqlRecord::value(name) compares the name with
// the record's columns one by one, case-insensitively, on every call; a
// list model reading twenty columns of a thousand rows spends most of its
// refresh there. Every record of one result has the same columns, so the
// position of a name is looked up once, in the first record asked for it,
// and kept. One instance serves the records of one result only; the names
// are string literals (kept by address).
class ResultColumns
{
public:
    QVariant value(const QSqlRecord &record, QLatin1StringView name)
    {
        const int at = positionOf(record, name);
        // A name the statement does not list reads as QSqlRecord does.
        return at < 0 ? record.value(QString(name)) : record.value(at);
    }

private:
    int positionOf(const QSqlRecord &record, QLatin1StringView name)
    {
        // A row is read column after column in one order: the next name
        // asked for is most often the one after the last.
        if (m_next < m_positions.size() && m_positions[m_next].first == name.data())
            return m_positions[m_next++].second;
        for (qsizetype i = 0; i < m_positions.size(); ++i) {
            if (m_positions[i].first == name.data()) {
                m_next = i + 1;
                return m_positions[i].second;
            }
        }
        const int at = int(record.indexOf(QString(name)));
        m_positions.append({name.data(), at});
        m_next = m_positions.size();
        return at;
    }

    QVarLengthArray<std::pair<const char *, int>, 32> m_positions;
    qsizetype m_next = 0;
};
