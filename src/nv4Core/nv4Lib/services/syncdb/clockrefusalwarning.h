#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppEnv;

// What a terminal shows when it refuses received rows for being dated too
// far ahead of its own clock (EntitiesUpdater::maxFutureSeconds): the clock
// warning of the server pass ("Неправильно установлено время!") with a text
// naming the terminal whose rows were put off (or, more than a day ahead,
// dropped) and both clocks. Terminals whose clocks differ by more than that
// take each other's changes late, and in a venue without Internet the
// server's own warning never comes, so the refusal must reach the cook and
// the owner. Shown at most once per
// server pass interval (the synchronisation settings' http_sync_ms) and at
// most once per minIntervalMs whatever that interval is, by the terminal's
// clock (a clock set back shows it again).
//
// Lives on the thread of the service that shows its warning (GUI).
class ClockRefusalWarning : public QObject
{
    Q_OBJECT
public:
    explicit ClockRefusalWarning(AppEnv *env, QObject *parent = nullptr);

    // The shortest time between two warnings, in ms.
    static constexpr qint64 minIntervalMs = 60000;

    // How a terminal's link id reads in the text (the id itself when empty
    // or when it gives nothing).
    void setNames(std::function<QString(const QString &)> nameOf);

    // The text of a refusal: the terminal and the two clocks as local
    // date-times in Qt's text form, as the server pass writes them.
    static QString message(const QString &terminal, qint64 rowTime, qint64 now);

public Q_SLOTS:
    // Rows of terminal `from` (its whole id) dated `rowTime` were refused at
    // `now` (Unix seconds, this terminal's clock). The text names it cut short.
    void report(const QString &from, qint64 rowTime, qint64 now);

Q_SIGNALS:
    // The warning to show (IService::error's title and message).
    void warning(QString title, QString message);

private:
    AppEnv *m_env;
    std::function<QString(const QString &)> m_nameOf;
    // When the warning was last shown, in ms by the terminal's clock.
    std::optional<qint64> m_shownAt;
};
