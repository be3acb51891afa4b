#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "services/logs/ilogsapi.h"

class AppException;
class QNetworkReply;

// The result of every request of the REST client: the reply's JSON object,
// or a NetworkException / NVAPIException.
using APIFuture = QFuture<QJsonObject>;

// The REST client of the back-office server. Every request is a slot that
// may be called from any thread and returns at once: the request is built on
// the caller's thread, sent and read on the GUI thread (AsyncHttpReply), and
// every continuation (reply reading, errorRequest, the re-issue after a
// token refresh) runs there. Never wait for a returned future on the GUI
// thread: only its event loop can complete it.
//
// URLs are scheme://subdomain.host/terminal<path>; the subdomain is the
// account domain given to requestToken / requestRegistration.
//
// Requests with a bearer token first check it: when the clock has passed
// `expiresAt` (which starts at 0, so a fresh client refreshes first), one
// refresh is made and the request is then sent once with the token it
// leaves; calls that find the token expired while a refresh is in flight
// wait for that refresh instead of starting their own. A failed refresh
// fails those calls with its exception, without errorRequest.
//
// The settings and the token are guarded by a lock, since requests are built
// on worker threads while replies are read on the GUI thread. No token or
// Authorization value is logged.
class NVAPI : public QObject, public ILogsApi
{
    Q_OBJECT
public:
    // The Unix time in seconds; tests put in their own.
    using Clock = std::function<qint64()>;

    // The fixed time-outs, as members that tests may set.
    struct Timeouts
    {
        int tokenMs = 10000;
        int requestMs = 30000;
    };

    explicit NVAPI(QObject *parent = nullptr);
    ~NVAPI() override;

    void useHttps(bool on);
    void useIgnoreSslError(bool on);
    void setVersion(const QString &versionName, const QString &versionCode);
    void setHost(const QString &host);
    void setWindowSize(double width, double height, double dpi, int orientation);
    // The window's geometry as last reported: width, height and DPI setting.
    QList<double> windowSize() const;
    void setAppName(const QString &shortAppName, const QString &appName);
    void useSupportMode();
    QUrl buildUrl(const QString &path) const;

    // The TLS settings of every request (the system's defaults unless set):
    // where a deployment, or a test, puts its own certificate authorities.
    void setSslConfiguration(const QSslConfiguration &config);
    void setClock(Clock clock);
    void setTimeouts(Timeouts timeouts);
    Timeouts timeouts() const;

    qint64 expiresAt() const;
    bool isSupportMode() const;
    QString subdomain() const;

Q_SIGNALS:
    // One failed request of the endpoints that count API errors.
    void errorRequest();

public Q_SLOTS:
    APIFuture requestRegistration(const QString &domain, const QString &fingerprint);
    APIFuture requestToken(const QString &domain, const QString &fingerprint);
    APIFuture requestRefresh();
    APIFuture requestSyncDB(const QJsonArray &body, const qint64 &update_at, const QStringList &tables = {},
                            int timeout = 30000);
    APIFuture requestSendLogs(const QJsonArray &logs) override;
    APIFuture requestSyncOff();
    // A multipart POST of the file as the part "file" to "/v1/uploads/<type>";
    // the file name in the part's header has its quote, CR, LF and other
    // control bytes percent-encoded.
    // A file that cannot be opened fails the call before anything is sent
    // (TextException naming the file); the file is closed and the body
    // released after the reply, also after a time-out.
    APIFuture requestUpload(const QString &type, const QString &filePath);
    // {"ping": the round trip in milliseconds}; fails when no server
    // answered (refused, unknown host, TLS failure, time-out).
    APIFuture requestPing();
    // REST resources under "/v1": the endpoint is appended as it is, and
    // text after a "?" is the query. Replies are read as gzip.
    APIFuture requestGet(const QString &endPoint);
    APIFuture requestCreate(const QJsonObject &body, const QString &endPoint);
    APIFuture requestPatch(const QJsonObject &body, const QString &endPoint);
    APIFuture requestDelete(const QString &endPoint);
    // One page of a client's orders: {"orders": [...], "pagesCount": n}.
    APIFuture requestClientOrders(int page, const QString &clientUuid);

private:
    // Which headers a request carries besides the version headers.
    enum HeaderFlag {
        NoHttp2 = 0x01,
        ContentType = 0x02,
        Authorization = 0x04,
        Device = 0x08,
        Screen = 0x10,
        AcceptEncoding = 0x20,
    };
    // The set of the authorised endpoints with a JSON exchange.
    static constexpr int authorisedJson = NoHttp2 | ContentType | Authorization | AcceptEncoding;

    QNetworkRequest makeRequest(const QUrl &url, int flags) const;
    bool ignoreSslErrors() const;
    qint64 now() const;
    // Sends `send` now, or after the one refresh in flight when the token
    // has expired.
    APIFuture authorised(std::function<APIFuture()> send);
    // Emits errorRequest for a NetworkException of any kind and passes the
    // failure on.
    APIFuture countingErrors(APIFuture future);
    // Reads a token or refresh reply into the token members.
    void storeToken(const QJsonObject &reply);
    // Sends a token or refresh request and stores the token it brings.
    APIFuture sendTokenRequest(const QNetworkRequest &request, const QJsonObject &body, int timeoutMs);
    // Starts a refresh, or joins the one in flight.
    QFuture<void> sharedRefresh();

    // An already failed future.
    static APIFuture failedNow(const AppException &e);
    // The compact JSON text of a body.
    static QByteArray compact(const QJsonObject &object);
    static QByteArray compact(const QJsonArray &array);
    // Reply readings: the body's JSON object (empty when it is none); an
    // NVAPIException when the reply has a network error.
    static QJsonObject readReply(QNetworkReply *reply, bool gzip);
    static QJsonObject readPlainReply(QNetworkReply *reply);
    static QJsonObject readGzipReply(QNetworkReply *reply);
    static QJsonObject readSyncReply(QNetworkReply *reply);
    // The reply's HTTP status, 0 when none came.
    static int httpStatusOf(QNetworkReply *reply);

    mutable QMutex m_mutex;
    bool m_ignoreSslErrors = false;
    QString m_scheme = QStringLiteral("https");
    QString m_host = QStringLiteral("nevtora.ru");
    QString m_subdomain;
    QString m_accessToken;
    QString m_refreshToken;
    qint64 m_expiresAt = 0;
    QString m_versionName = QStringLiteral("0.0.1");
    QString m_versionCode = QStringLiteral("1");
    QString m_shortAppName = QStringLiteral("tr");
    QString m_appName = QStringLiteral("terminal");
    double m_screenWidth = 0;
    double m_screenHeight = 0;
    double m_screenDpi = 0;
    int m_screenOrientation = 0;
    bool m_supportMode = false;
    QSslConfiguration m_sslConfiguration;
    Clock m_clock;
    Timeouts m_timeouts;

    // The refresh in flight: the calls waiting for it.
    struct RefreshWaiters;
    QMutex m_refreshMutex;
    std::shared_ptr<RefreshWaiters> m_refresh;
};
