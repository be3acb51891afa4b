/*
 * Turns refusals of rows dated ahead into a warning signal: report() drops those that follow the
 * last shown warning too closely, finds a readable name for the sender and emits the text that
 * message() builds.
 */
#include "clockrefusalwarning.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

#include "appcore/appenv.h"
#include "shared/textexcerpt.h"

ClockRefusalWarning::ClockRefusalWarning(AppEnv *env, QObject *parent)
    : QObject(parent)
    , m_env(env)
{
}

void ClockRefusalWarning::setNames(std::function<QString(const QString &)> nameOf)
{
    m_nameOf = std::move(nameOf);
}

QString ClockRefusalWarning::message(const QString &terminal, qint64 rowTime, qint64 now)
{
    // One arg() call fills all three places in a single pass, so a terminal name containing "%2"
    // stays as written.
    return tr("Изменения терминала %1 отложены: их время %2, на этом устройстве %3. Изменения, опережающие часы "
              "этого устройства больше чем на 10 минут, применяются, когда часы их догонят, а больше чем на сутки "
              "не применяются.")
        .arg(terminal, QDateTime::fromSecsSinceEpoch(rowTime).toString(Qt::TextDate),
             QDateTime::fromSecsSinceEpoch(now).toString(Qt::TextDate));
}

void ClockRefusalWarning::report(const QString &from, qint64 rowTime, qint64 now)
{
    const qint64 shownNow = localNow(m_env->clock()).toMSecsSinceEpoch();
    const qint64 interval = std::max<qint64>(m_env->syncConfig.value().http_sync_ms, minIntervalMs);
    // A dropped report leaves m_shownAt unchanged, so steady refusals cannot postpone the next
    // warning. With http_sync_ms at 15000 the interval is 60000: a refusal 59999 ms later is
    // dropped, one at 60000 is shown.
    if (m_shownAt && shownNow >= *m_shownAt && shownNow - *m_shownAt < interval)
        return;
    m_shownAt = shownNow;
    // Named by the sender's whole id; shown cut short.
    QString terminal = m_nameOf ? m_nameOf(from) : QString();
    if (terminal.isEmpty())
        terminal = from;
    terminal = TextExcerpt::of(terminal, TextExcerpt::idLimit);
    // The server pass's own title, in its own translation.
    Q_EMIT warning(QCoreApplication::translate("BackSyncDBService", "Неправильно установлено время!"),
                   message(terminal, rowTime, now));
}
