#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

// Keeps the same push notice from being shown again and again: a text seen
// again within the window is dropped (and its time refreshed). Texts are
// told apart by their hash only. Used on the GUI thread only; no lock.
class PushDecimator
{
public:
    using Clock = std::function<QDateTime()>;

    explicit PushDecimator(int seconds);
    // With a clock of its own in place of the current local date-time.
    PushDecimator(int seconds, Clock clock);

    // True when the text is to be dropped; records the text either way.
    bool isDecimation(const QString &text);
    // Removes the entries last seen more than twice the window ago.
    void cleanup();
    // Qt's string hash of the text, seed 0.
    quint64 hashText(const QString &text) const;

    int window() const { return m_seconds; }
    // Number of texts remembered.
    qsizetype size() const { return m_seen.size(); }

private:
    QDateTime now() const;

    int m_seconds;
    QMap<quint64, QDateTime> m_seen;
    Clock m_clock;
};
