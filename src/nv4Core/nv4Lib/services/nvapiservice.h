#pragma once

#include <QJSValue>
#include <QList>
#include <QString>
#include <QTimer>

#include "services/ipointservice.h"
#include "services/nvapi.h"

class AppEnv;

// The server session service: keeps the REST client in step with the
// session (version, application name, and every later change of the host,
// https and TLS settings), obtains the terminal's token for an account
// domain or registers the terminal, and owns the online flag.
//
// Login: requestToken() asks the server for a token; a token makes the
// session online, any AppException makes it offline (the error "Не удалось
// подключиться к серверу" / "Работа в режиме онлайн невозможна" and the
// online check started); both count as logged in and emit logged(). A
// domain of the form D/U is the support-mode form: support mode is switched
// on for the rest of the run (the client sends "X-Support-Mode", the outbox
// is read-only), U becomes the terminal's uuid unless that is locked, and D
// is the domain asked for.
//
// Online check: every failed API call that the client reports with
// errorRequest() is counted; at "max_api_error" of the terminal
// configuration the session goes offline and the check timer runs every
// "check_online_timeout" ms (at least 1,000), restarted by every further
// failure. Each turn asks for a token for the domain (its part before a
// "/"); one check runs at a time; the first success resets the count, stops
// the timer and makes the session online again.
//
// Everything runs on the GUI thread; script callbacks are called there.
class NVApiService : public IPointService
{
    Q_OBJECT
public:
    // The shortest interval of the online check.
    static constexpr int minCheckIntervalMs = 1000;

    NVApiService(AppEnv *env, NVAPI *api, QObject *parent = nullptr);
    ~NVApiService() override;

    APIFuture requestToken(const QString &domain) override;
    APIFuture requestRegistration(const QString &domain) override;
    // POST "/v1/sync-off" (the future of the client, unchanged).
    APIFuture requestSyncOff() override;
    // Uploads a consistent copy of the main database as "db": the database
    // is copied with "VACUUM INTO" (off the GUI thread) to point.db in a
    // fresh temporary folder, which is removed after the upload, whatever
    // its outcome.
    APIFuture requestSendDb() override;
    // The client's ping: {"ping": milliseconds}.
    APIFuture requestPing() override;
    bool isLogged() const override;
    void useHttps(bool on) override;
    void ignoreSslErrors(bool on) override;

    // Switches support mode on (see above) and returns the domain part.
    QString useSupportMode(const QList<QString> &parts);
    // The warehouse documents of a type: "writeoff", "invoice" or
    // "inventory"; any other type asks for the empty endpoint.
    APIFuture requestGet(const QString &type);
    APIFuture reqequestClientOrders(int page, const QString &clientUuid);

    bool isCheckOnlineActive() const { return m_checkOnlineTimer.isActive(); }
    int checkOnlineInterval() const { return m_checkOnlineTimer.interval(); }
    int apiErrorCount() const { return m_apiErrorCount; }

public Q_SLOTS:
    // Does nothing.
    void run() override;
    // Marks the session as not logged in; the online flag and the check
    // timer stay as they are.
    void stop() override;
    // For QML: uploads the database (requestSendDb); cb() on success,
    // cb(message, description) on failure.
    void sendDb(QJSValue cb);
    // For QML: cb(false, milliseconds) on success, cb(message, description)
    // on failure.
    void pingCluster(QJSValue cb);

private Q_SLOTS:
    void checkOnline();
    void increaseApiError();

private:
    // The domain to ask for: D of a support-mode "D/U", else `domain`.
    QString applySupportForm(const QString &domain);
    void startCheckOnline();

    AppEnv *m_env;
    NVAPI *m_api;
    bool m_loggedIn = false;
    QTimer m_checkOnlineTimer;
    int m_apiErrorCount = 0;
    bool m_checking = false;
};
