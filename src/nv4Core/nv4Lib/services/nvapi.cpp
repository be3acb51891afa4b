/*
 * Builds the server's HTTP requests, sends them through AsyncHttpReply and turns the replies into
 * JSON objects or exceptions, keeping a bearer token current on the way. An authorised request
 * hands its sending to authorised() as a lambda, which runs at once or after sharedRefresh(); URL
 * and headers are built inside that lambda, so they pick up the refreshed token. The reply then
 * passes through one of the readers and, for most endpoints, countingErrors(). requestToken or
 * requestRegistration has to come first, because they set the subdomain. m_mutex guards settings
 * and token, m_refreshMutex the refresh in flight; neither is recursive, and they are not held
 * together.
 */
#include "nvapi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <QUrlQuery>

#include <exception>
#include <memory>

#include "shared/appexception.h"
#include "shared/asynchttpreply.h"
#include "shared/gzip.h"
#include "shared/networkexception.h"

// One refresh and the callers waiting for it. The shared pointer to it also serves as the
// refresh's identity: m_refresh is non-null exactly while callers may still join.
struct NVAPI::RefreshWaiters
{
    QList<std::shared_ptr<QPromise<void>>> promises;
};

namespace {

QByteArray header(const QString &text)
{
    return text.toLocal8Bit();
}

// Screen values: the general format with at most 6 significant digits.
QByteArray screenNumber(double value)
{
    return QByteArray::number(value, 'g', 6);
}

NetworkException networkError(NetworkException::CustomError code)
{
    return NetworkException(code, 1, {});
}

// A file name as it may stand quoted in a multipart part's header: the
// quote, CR, LF and the other control bytes are percent-encoded ("%22",
// "%0D", "%0A"), as browsers encode form file names; the rest stays UTF-8.
QByteArray quotedHeaderFileName(const QString &name)
{
    QByteArray safe;
    for (const char c : name.toUtf8()) {
        // Plain char may be signed, and then the UTF-8 bytes from 0x80 up would be negative and
        // pass the "< 0x20" test; the cast keeps them out of the escaping.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte < 0x20 || byte == 0x7f)
            safe += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            safe += c;
    }
    return '"' + safe + '"';
}

} // namespace

NVAPI::NVAPI(QObject *parent)
    : QObject(parent)
    , m_sslConfiguration(QSslConfiguration::defaultConfiguration())
{
}

NVAPI::~NVAPI() = default;

void NVAPI::useHttps(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_scheme = on ? QStringLiteral("https") : QStringLiteral("http");
}

void NVAPI::useIgnoreSslError(bool on)
{
    // Takes effect for requests sent afterwards, as the flag is read at each send.
    // requestClientOrders does not read it.
    QMutexLocker lock(&m_mutex);
    m_ignoreSslErrors = on;
}

void NVAPI::setVersion(const QString &versionName, const QString &versionCode)
{
    QMutexLocker lock(&m_mutex);
    m_versionName = versionName;
    m_versionCode = versionCode;
}

void NVAPI::setHost(const QString &host)
{
    QMutexLocker lock(&m_mutex);
    m_host = host;
}

void NVAPI::setWindowSize(double width, double height, double dpi, int orientation)
{
    QMutexLocker lock(&m_mutex);
    m_screenWidth = width;
    m_screenHeight = height;
    m_screenDpi = dpi;
    m_screenOrientation = orientation;
}

QList<double> NVAPI::windowSize() const
{
    QMutexLocker lock(&m_mutex);
    return {m_screenWidth, m_screenHeight, m_screenDpi};
}

void NVAPI::setAppName(const QString &shortAppName, const QString &appName)
{
    QMutexLocker lock(&m_mutex);
    m_shortAppName = shortAppName;
    m_appName = appName;
}

void NVAPI::useSupportMode()
{
    // There is no way back: once set, the mode stays on for the life of the object, and each later
    // request carries X-Support-Mode.
    QMutexLocker lock(&m_mutex);
    m_supportMode = true;
}

QUrl NVAPI::buildUrl(const QString &path) const
{
    // Takes m_mutex itself, so it must not be called with that lock held. The path is appended as
    // text and must start with a slash; a "?" in it starts the query, which is how endpoints such
    // as "/orders?page=2" keep their parameters.
    QMutexLocker lock(&m_mutex);
    return QUrl(m_scheme + QStringLiteral("://") + m_subdomain + QLatin1Char('.') + m_host
                    + QStringLiteral("/terminal") + path,
                QUrl::TolerantMode);
}

void NVAPI::setSslConfiguration(const QSslConfiguration &config)
{
    QMutexLocker lock(&m_mutex);
    m_sslConfiguration = config;
}

void NVAPI::setClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

void NVAPI::setTimeouts(Timeouts timeouts)
{
    QMutexLocker lock(&m_mutex);
    m_timeouts = timeouts;
}

NVAPI::Timeouts NVAPI::timeouts() const
{
    QMutexLocker lock(&m_mutex);
    return m_timeouts;
}

qint64 NVAPI::expiresAt() const
{
    QMutexLocker lock(&m_mutex);
    return m_expiresAt;
}

bool NVAPI::isSupportMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_supportMode;
}

QString NVAPI::subdomain() const
{
    QMutexLocker lock(&m_mutex);
    return m_subdomain;
}

bool NVAPI::ignoreSslErrors() const
{
    QMutexLocker lock(&m_mutex);
    return m_ignoreSslErrors;
}

qint64 NVAPI::now() const
{
    // The clock is copied under the lock but called outside it, so a clock function that calls
    // back into this object does not deadlock on m_mutex. With no clock set, the system time is
    // used.
    Clock clock;
    {
        QMutexLocker lock(&m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

QNetworkRequest NVAPI::makeRequest(const QUrl &url, int flags) const
{
    // One lock covers the whole build, so a request never mixes old and new settings. The access
    // token is copied into the header here, which is why authorised requests must call this only
    // once the refresh is over.
    QMutexLocker lock(&m_mutex);
    QNetworkRequest request(url);
    request.setSslConfiguration(m_sslConfiguration);
    if (flags & NoHttp2)
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (flags & ContentType)
        request.setRawHeader("Content-Type", "application/json");
    if (flags & Authorization)
        request.setRawHeader("Authorization", "Bearer " + header(m_accessToken));
    request.setRawHeader("X-Version-Name", header(m_versionName));
    request.setRawHeader("X-Version-Code", header(m_versionCode));
    request.setRawHeader("X-App", header(m_appName));
    if (m_supportMode)
        request.setRawHeader("X-Support-Mode", "1");
    if (flags & Device) {
        request.setRawHeader("X-Os-Version", header(QSysInfo::kernelVersion()));
        request.setRawHeader("X-Os-Model", header(QSysInfo::productType()));
        request.setRawHeader("X-Architecture", header(QSysInfo::currentCpuArchitecture()));
    }
    if (flags & Screen) {
        request.setRawHeader("X-Screen-Width", screenNumber(m_screenWidth));
        request.setRawHeader("X-Screen-Height", screenNumber(m_screenHeight));
        request.setRawHeader("X-Screen-Dpi", screenNumber(m_screenDpi));
        request.setRawHeader("X-Screen-Orientation", QByteArray::number(m_screenOrientation));
        request.setRawHeader("X-Thread-Pool", QByteArray::number(QThread::idealThreadCount()));
    }
    // Setting this header by hand switches off Qt's own unpacking of replies. A request with this
    // flag therefore needs a reader that unpacks (readGzipReply or readSyncReply), and one without
    // it goes with readPlainReply.
    if (flags & AcceptEncoding)
        request.setRawHeader("Accept-Encoding", "gzip");
    return request;
}

QByteArray NVAPI::compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray NVAPI::compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject NVAPI::readReply(QNetworkReply *reply, bool gzip)
{
    // Body, error and status are all taken before the reply is given up to deleteLater(). Text
    // that is not a JSON object becomes an empty object, so without a network error such a reply
    // counts as a success with {}. On an error the exception carries the parsed object, the status
    // and the body, or the raw bytes when unpacking left nothing.
    const QByteArray raw = reply->readAll();
    const QByteArray body = gzip ? Gzip::decompress(raw) : raw;
    const QNetworkReply::NetworkError error = reply->error();
    const int status = httpStatusOf(reply);
    reply->deleteLater();
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (error != QNetworkReply::NoError) {
        NVAPIException failure(error, object);
        failure.setReply(status, body.isEmpty() ? raw : body);
        throw failure;
    }
    return object;
}

int NVAPI::httpStatusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QJsonObject NVAPI::readPlainReply(QNetworkReply *reply)
{
    return readReply(reply, false);
}

QJsonObject NVAPI::readGzipReply(QNetworkReply *reply)
{
    return readReply(reply, true);
}

QJsonObject NVAPI::readSyncReply(QNetworkReply *reply)
{
    // Stricter than readReply: the encoding is taken from the reply's header, and a body that does
    // not parse is a failure. The order of the checks decides which exception the caller sees: an
    // error reply with status 500 and an HTML body ends as ReplyParseError with status 500, while
    // one with a JSON body ends as an NVAPIException holding its object.
    const QByteArray raw = reply->readAll();
    QByteArray body = raw;
    const QString encoding = QString::fromUtf8(reply->rawHeader("Content-Encoding"));
    const QNetworkReply::NetworkError error = reply->error();
    const int status = httpStatusOf(reply);
    reply->deleteLater();

    // Every failure carries the status and the first bytes for the log.
    const auto failure = [status, &raw, &body](auto e) {
        // raw and body are captured by reference, so the exception gets the body as it is at the
        // moment of the throw: still packed for an unknown encoding, unpacked for the later
        // checks.
        e.setReply(status, body.isEmpty() ? raw : body);
        return e;
    };
    if (encoding == QLatin1String("gzip"))
        body = Gzip::decompress(raw);
    else if (!encoding.isEmpty())
        throw failure(networkError(NetworkException::UnknownDataType));
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw failure(networkError(NetworkException::ReplyParseError));
    if (error != QNetworkReply::NoError)
        throw failure(NVAPIException(error, document.object()));
    // Only an object whose "tables" (when it has them) is an object answers
    // the exchange: anything else confirms no upload.
    const QJsonValue tables = document.object().value(QLatin1String("tables"));
    // {} and {"tables": {}} pass; {"tables": []}, {"tables": null} and a top-level array are
    // refused. A null counts as present, since only a missing key is undefined.
    if (!document.isObject() || !(tables.isUndefined() || tables.isObject()))
        throw failure(networkError(NetworkException::UnexpectedReply));
    return document.object();
}

void NVAPI::storeToken(const QJsonObject &reply)
{
    // now() locks m_mutex itself, so it has to run before the lock below; calling it under the
    // lock would deadlock.
    const qint64 issuedAt = now();
    QMutexLocker lock(&m_mutex);
    m_accessToken = reply.value(QLatin1String("access_token")).toString();
    m_refreshToken = reply.value(QLatin1String("refresh_token")).toString();
    // The token is treated as expired 60 seconds early, so that it does not run out while a
    // request is under way. Issued at 1000 with expires_in 3600, it is used up to and including
    // 4540. Without expires_in the result already lies in the past, and the next authorised call
    // refreshes.
    m_expiresAt = issuedAt + reply.value(QLatin1String("expires_in")).toInteger() - 60;
}

APIFuture NVAPI::countingErrors(APIFuture future)
{
    // The future can outlive this object, so the signal is emitted only while the object still
    // exists. Exceptions of other types, such as the TextException of an unreadable upload file,
    // skip this handler and reach the caller uncounted.
    QPointer<NVAPI> self(this);
    return chain(future).onFailed([self](const NetworkException &e) -> QJsonObject {
        if (self)
            Q_EMIT self->errorRequest();
        // raise() is virtual, so a derived exception that overrides it keeps its own type on the
        // way to the caller. The return below only satisfies the lambda's return type.
        e.raise();
        return {};
    });
}

QFuture<void> NVAPI::sharedRefresh()
{
    // Each caller gets a promise of its own, so that each can attach its own continuation to the
    // future it receives.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> future = waiter->future();

    std::shared_ptr<RefreshWaiters> started;
    {
        // Testing for a refresh and registering a new one happen under one lock; otherwise two
        // threads could both find none and both send the refresh token.
        QMutexLocker lock(&m_refreshMutex);
        if (m_refresh) {
            m_refresh->promises.append(waiter);
            return future;
        }
        m_refresh = std::make_shared<RefreshWaiters>();
        m_refresh->promises.append(waiter);
        started = m_refresh;
    }

    // Sent after the lock is released: a refresh that has already failed would run the
    // continuation right here, and that locks m_refreshMutex again.
    QPointer<NVAPI> self(this);
    // Taking the future itself as the parameter makes this continuation run after a failure too.
    // waitForFinished() does not block here, as the refresh is over; it rethrows the stored
    // exception, which is kept for the waiters.
    chain(requestRefresh()).then(QtFuture::Launch::Sync, [self, started](QFuture<QJsonObject> refresh) {
        std::exception_ptr failure;
        try {
            refresh.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        QList<std::shared_ptr<QPromise<void>>> promises;
        // The refresh is unregistered before its waiters are woken. From then on nobody can join
        // this list, so it may be moved without the lock, and a waiter that needs another refresh
        // starts a new one instead of joining a finished one.
        if (self) {
            QMutexLocker lock(&self->m_refreshMutex);
            if (self->m_refresh == started)
                self->m_refresh.reset();
        }
        promises = std::move(started->promises);
        // Waiters are completed even when the NVAPI object is gone. finish() is needed in both
        // cases, since a promise that is only given an exception would not be finished.
        for (const auto &promise : promises) {
            if (failure)
                promise->setException(failure);
            promise->finish();
        }
    });
    return future;
}

APIFuture NVAPI::authorised(std::function<APIFuture()> send)
{
    {
        // Before the first domain login there is no server to ask: fail at
        // once instead of looking up a host name made of the bare suffix.
        QMutexLocker lock(&m_mutex);
        if (m_subdomain.isEmpty())
            return failedNow(NetworkException(NetworkException::CustomError(QNetworkReply::HostNotFoundError), 0, {}));
    }
    // The limit is inclusive: with expiresAt 4540 a call at 4540 sends directly and one at 4541
    // refreshes first. Both functions lock m_mutex themselves, hence the closed block above.
    if (now() <= expiresAt())
        return send();
    QPointer<NVAPI> self(this);
    // The continuation takes no argument, so a failed refresh skips it and its exception goes
    // straight to the caller. The lambdas in send hold a raw this pointer, so self must be tested
    // before send runs. unwrap() turns the future of a future into a plain APIFuture.
    return chain(sharedRefresh())
        .then(QtFuture::Launch::Sync,
              [self, send] {
                  if (!self)
                      throw NetworkException(NetworkException::CustomError(5), 1, {});
                  return send();
              })
        .unwrap();
}

APIFuture NVAPI::requestToken(const QString &domain, const QString &fingerprint)
{
    {
        // Stored before the URL is built, because buildUrl reads it. It stays stored when the
        // login fails.
        QMutexLocker lock(&m_mutex);
        m_subdomain = domain;
    }
    const QNetworkRequest request =
        makeRequest(buildUrl(QStringLiteral("/v1/oauth/token")), NoHttp2 | ContentType | Device | Screen);
    const QJsonObject body{{QStringLiteral("grant_type"), QStringLiteral("uuid")},
                           {QStringLiteral("uuid"), fingerprint}};
    return sendTokenRequest(request, body, timeouts().tokenMs);
}

APIFuture NVAPI::requestRefresh()
{
    // Sends a refresh on each call; only sharedRefresh() merges simultaneous ones. The token is
    // copied under a short lock, because buildUrl and makeRequest below take the same lock.
    QString refreshToken;
    {
        QMutexLocker lock(&m_mutex);
        refreshToken = m_refreshToken;
    }
    const QNetworkRequest request =
        makeRequest(buildUrl(QStringLiteral("/v1/oauth/token")), NoHttp2 | ContentType | Device);
    const QJsonObject body{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                           {QStringLiteral("refresh_token"), refreshToken}};
    return sendTokenRequest(request, body, timeouts().requestMs);
}

APIFuture NVAPI::sendTokenRequest(const QNetworkRequest &request, const QJsonObject &body, int timeoutMs)
{
    QPointer<NVAPI> self(this);
    // The token is stored before the returned future completes, so whoever waits for it,
    // sharedRefresh() included, already finds the new token. An error reply throws in
    // readPlainReply first and leaves the old token and expiry untouched.
    return chain(AsyncHttpReply::post(request, compact(body), ignoreSslErrors(), timeoutMs))
        .then(QtFuture::Launch::Sync, [self](QNetworkReply *reply) {
            const QJsonObject object = readPlainReply(reply);
            if (self)
                self->storeToken(object);
            return object;
        });
}

APIFuture NVAPI::requestRegistration(const QString &domain, const QString &fingerprint)
{
    {
        QMutexLocker lock(&m_mutex);
        m_subdomain = domain;
    }
    // Needs no token and stores none; the reply is passed on as it came.
    const QNetworkRequest request =
        makeRequest(buildUrl(QStringLiteral("/v1/registration")), NoHttp2 | ContentType | Device | Screen);
    const QJsonObject body{{QStringLiteral("uuid"), fingerprint}};
    return chain(AsyncHttpReply::post(request, compact(body), ignoreSslErrors(), timeouts().requestMs))
        .then(QtFuture::Launch::Sync, [](QNetworkReply *reply) { return readPlainReply(reply); });
}

APIFuture NVAPI::requestPing()
{
    const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1/ping")), 0);
    // Shared, because the continuation runs after this method has returned. The time is read first
    // in there, so handling the reply does not add to it: a 404 after 35 ms still gives {"ping":
    // 35}.
    auto stopwatch = std::make_shared<QElapsedTimer>();
    stopwatch->start();
    return chain(AsyncHttpReply::post(request, QByteArray(), ignoreSslErrors(), timeouts().requestMs))
        .then(QtFuture::Launch::Sync, [stopwatch](QNetworkReply *reply) {
            const qint64 elapsed = stopwatch->elapsed();
            reply->deleteLater();
            // A server that answered, whatever its status, was reached; no
            // answer at all (refused, unknown host, TLS) is no round trip.
            if (reply->error() != QNetworkReply::NoError
                && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                throw NVAPIException(reply->error(), {});
            return QJsonObject{{QStringLiteral("ping"), double(elapsed)}};
        });
}

APIFuture NVAPI::requestSyncDB(const QJsonArray &body, const qint64 &update_at, const QStringList &tables,
                               int timeout)
{
    // update_at is a reference, and the lambda may run only after a refresh, when the caller's
    // variable may be gone or changed; it captures this copy instead.
    const qint64 watermark = update_at;
    return authorised([this, body, watermark, tables, timeout] {
        QUrl url = buildUrl(QStringLiteral("/v2/sync-db"));
        // The key is repeated for each table: "menu" and "hall" with watermark 100 give two
        // return_only[] items followed by updated_after=100. An empty list leaves only
        // updated_after.
        QUrlQuery query;
        for (const QString &table : tables)
            query.addQueryItem(QStringLiteral("return_only[]"), table);
        query.addQueryItem(QStringLiteral("updated_after"), QString::number(watermark));
        url.setQuery(query);
        const QNetworkRequest request = makeRequest(url, authorisedJson);
        return countingErrors(chain(AsyncHttpReply::post(request, compact(body), ignoreSslErrors(), timeout))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readSyncReply));
    });
}

APIFuture NVAPI::requestSendLogs(const QJsonArray &logs)
{
    // Not wrapped in countingErrors, so a failed log delivery reaches the caller without
    // errorRequest.
    return authorised([this, logs] {
        const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1/logs")), authorisedJson);
        return chain(AsyncHttpReply::post(request, compact(logs), ignoreSslErrors(), timeouts().requestMs))
            .then(QtFuture::Launch::Sync, &NVAPI::readGzipReply);
    });
}

APIFuture NVAPI::failedNow(const AppException &e)
{
    // The future is finished before it is returned, so a synchronous continuation attached to it
    // runs at once, on the caller's thread.
    QPromise<QJsonObject> promise;
    promise.start();
    promise.setException(e);
    promise.finish();
    return promise.future();
}

APIFuture NVAPI::requestSyncOff()
{
    // Gzip is not asked for here, which is why the plain reader fits.
    return authorised([this] {
        const QNetworkRequest request =
            makeRequest(buildUrl(QStringLiteral("/v1/sync-off")), ContentType | Authorization);
        return countingErrors(chain(AsyncHttpReply::post(request, QByteArray(), ignoreSslErrors(), timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readPlainReply));
    });
}

APIFuture NVAPI::requestUpload(const QString &type, const QString &filePath)
{
    return authorised([this, type, filePath] {
        // The unique_ptr frees the file on the early return below, until multiPart takes over the
        // ownership.
        auto file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::ReadOnly))
            return failedNow(TextException(QCoreApplication::translate("QObject", "Не удалось открыть файл"),
                                           filePath + QStringLiteral(": ") + file->errorString()));
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=" + quotedHeaderFileName(QFileInfo(filePath).fileName()));
        part.setBodyDevice(file.get());
        // The file becomes a child of multiPart before the move to the GUI thread, because
        // moveToThread() takes children along. It also keeps the file alive as long as the body
        // that reads from it.
        file.release()->setParent(multiPart);
        multiPart->append(part);
        // The body is read and released on the GUI thread.
        multiPart->moveToThread(QCoreApplication::instance()->thread());

        // ContentType is left out on purpose of the format: Qt supplies the multipart type with
        // its boundary only when the request has no content type yet, and "application/json" would
        // take its place.
        const QNetworkRequest request =
            makeRequest(buildUrl(QStringLiteral("/v1/uploads/") + type), Authorization);
        return countingErrors(
            chain(AsyncHttpReply::post(request, multiPart, ignoreSslErrors(), timeouts().requestMs))
                .then(QtFuture::Launch::Sync, [multiPart](QFuture<QNetworkReply *> sent) {
                    // Whatever the outcome (a time-out included), the file is
                    // closed and the body released after the reply.
                    const auto release = qScopeGuard([multiPart] {
                        for (QFile *f : multiPart->findChildren<QFile *>())
                            f->close();
                        multiPart->deleteLater();
                    });
                    // result() rethrows a failed send, and the guard above still runs. On success
                    // the guard acts only after the reply has been read.
                    return readPlainReply(sent.result());
                }));
    });
}

APIFuture NVAPI::requestGet(const QString &endPoint)
{
    // The endpoint is captured by value, as the lambda may run long after this call has returned.
    // The create, patch and delete requests below follow the same pattern.
    return authorised([this, endPoint] {
        const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1") + endPoint), authorisedJson);
        return countingErrors(chain(AsyncHttpReply::get(request, ignoreSslErrors(), timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readGzipReply));
    });
}

APIFuture NVAPI::requestCreate(const QJsonObject &body, const QString &endPoint)
{
    return authorised([this, body, endPoint] {
        const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1") + endPoint), authorisedJson);
        return countingErrors(chain(AsyncHttpReply::post(request, compact(body), ignoreSslErrors(), timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readGzipReply));
    });
}

APIFuture NVAPI::requestPatch(const QJsonObject &body, const QString &endPoint)
{
    return authorised([this, body, endPoint] {
        const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1") + endPoint), authorisedJson);
        return countingErrors(chain(AsyncHttpReply::patch(request, compact(body), ignoreSslErrors(), timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readGzipReply));
    });
}

APIFuture NVAPI::requestDelete(const QString &endPoint)
{
    // Sends no body, but authorisedJson still asks for gzip, so the reply needs the unpacking
    // reader.
    return authorised([this, endPoint] {
        const QNetworkRequest request = makeRequest(buildUrl(QStringLiteral("/v1") + endPoint), authorisedJson);
        return countingErrors(chain(AsyncHttpReply::deleteResource(request, ignoreSslErrors(), timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, &NVAPI::readGzipReply));
    });
}

APIFuture NVAPI::requestClientOrders(int page, const QString &clientUuid)
{
    return authorised([this, page, clientUuid] {
        // Both values go in with a single arg() call, which replaces in one pass, so an escape
        // such as "%20" in the encoded uuid is not itself taken for a place marker.
        const QString path =
            QStringLiteral("/v1/orders?sort=-created_at&is_deleted=false&expand=table.hall,createdBy.userGeneral,"
                           "shift,table, table.hall,discount,typePayment,receipts,receipts.receiptItems,"
                           "receipts.receiptPayments,receipts.recipeItems,receipts.discount,"
                           "receipts.receiptPayments.paymentType,receipts.legalEntity,receipts.receiptItems.menu,"
                           "receipts.receiptItems.menu.nomenclature.measurementUnit&page=%1&client_uuid=%2")
                .arg(QString::number(page),
                     // A uuid never carries query syntax into the URL.
                     QString::fromLatin1(QUrl::toPercentEncoding(clientUuid)));
        const QNetworkRequest request = makeRequest(buildUrl(path), authorisedJson);
        // Certificates are always verified here.
        return countingErrors(chain(AsyncHttpReply::get(request, false, timeouts().requestMs))
                                  .then(QtFuture::Launch::Sync, [](QNetworkReply *reply) {
                                      const QJsonObject object = readGzipReply(reply);
                                      // Two items with a "_meta" of {"pageCount": 3} become
                                      // {"orders": [two items], "pagesCount": 3}. A reply without
                                      // these keys gives an empty list and 0 pages rather than a
                                      // failure.
                                      return QJsonObject{
                                          {QStringLiteral("orders"), object.value(QLatin1String("items")).toArray()},
                                          {QStringLiteral("pagesCount"),
                                           object.value(QLatin1String("_meta")).toObject().value(QLatin1String("pageCount")).toInt()}};
                                  }));
    });
}
