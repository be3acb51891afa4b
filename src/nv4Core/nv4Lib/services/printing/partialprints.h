#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Printing {

// Tickets that some of their printers printed while others failed: by the
// ticket's key (an order's department in one pass), the printers that
// printed it and the dishes it carried. A retry passes over the printers
// that printed those dishes already, so that a department with two
// printers gets its ticket once on each; the key is forgotten once every
// printer has printed and the dishes are in work. Kept in memory only: after
// a restart a retry prints on every printer again, which never loses a
// ticket. At most maxKeys keys, the oldest dropped first. Any thread.
class PartialPrints
{
public:
    static constexpr int maxKeys = 256;

    // The printers that printed every one of `dishes` under the key.
    QSet<QString> printedAll(const QString &key, const QStringList &dishes) const;
    // Notes that the printers printed the dishes under the key.
    void remember(const QString &key, const QStringList &printers, const QStringList &dishes);
    void forget(const QString &key);
    int size() const;

private:
    mutable QMutex m_mutex;
    // key -> printer uuid -> dish uuids
    QHash<QString, QHash<QString, QSet<QString>>> m_printed;
    // The keys, oldest first.
    QStringList m_keys;
};

} // namespace Printing
