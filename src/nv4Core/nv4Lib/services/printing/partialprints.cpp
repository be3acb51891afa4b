/*
 * Keeps a mutex-guarded record of the dishes each printer printed under a key: a retry asks
 * printedAll() whom to skip, remember() adds to the record and forget() drops it.
 */
#include "services/printing/partialprints.h"

#include <QMutexLocker>

namespace Printing {

QSet<QString> PartialPrints::printedAll(const QString &key, const QStringList &dishes) const
{
    QMutexLocker lock(&m_mutex);
    QSet<QString> printers;
    const auto found = m_printed.constFind(key);
    if (found == m_printed.constEnd())
        return printers;
    // A printer counts when its set holds every wanted dish: with a and b printed, asking for a, b
    // and c leaves it out.
    const QSet<QString> wanted(dishes.cbegin(), dishes.cend());
    for (auto it = found->cbegin(); it != found->cend(); ++it)
        if (it.value().contains(wanted))
            printers.insert(it.key());
    return printers;
}

void PartialPrints::remember(const QString &key, const QStringList &printers, const QStringList &dishes)
{
    if (printers.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (!m_printed.contains(key)) {
        // A known key keeps its place in the queue, so its age counts from its first use.
        m_keys.append(key);
        while (m_keys.size() > maxKeys)
            m_printed.remove(m_keys.takeFirst());
    }
    QHash<QString, QSet<QString>> &byPrinter = m_printed[key];
    for (const QString &printer : printers) {
        QSet<QString> &printed = byPrinter[printer];
        for (const QString &dish : dishes)
            printed.insert(dish);
    }
}

void PartialPrints::forget(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // The map and the queue must lose the key together, as the limit is checked on the queue.
    if (m_printed.remove(key))
        m_keys.removeOne(key);
}

int PartialPrints::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_printed.size());
}

} // namespace Printing
