/*
 * Runs AsyncHttpReply against a small HTTP server in the same process and checks what its futures
 * deliver: a reply, a reply carrying an error, or a thrown time-out. Peer and client share the
 * main thread, so a request progresses only while the event loop turns; replyOf() turns it until
 * the future finishes. The test that receives a reply disposes of it with deleteLater(). The last
 * two tests cross threads: one starts a request from a pool thread, the other checks that each of
 * two threads gets its own network manager.
 */
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "kkt/shared/asynchttpreply.h"
#include "kkt/shared/networkexception.h"
#include "kkt/shared/threadstorage.h"
#include "shared/handoff.h"

using KktPrintingShared::AsyncHttpReply;

namespace {

// An HTTP/1.1 peer on 127.0.0.1: "/status/<n>" answers that status, "/slow"
// answers after two seconds, "/drop" closes the connection unanswered,
// anything else echoes the method and body.
class DeviceHttpPeer : public QObject
{
public:
    DeviceHttpPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QStringList requests;

private:
    // Collects bytes per socket until a whole request is there, since readyRead may deliver head
    // and body in pieces. An incomplete request just returns and waits for the next readyRead.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes:
            // "Content-Length: 7\r" loses its 15-character name and gives 7. Without this header
            // the length stays 0 and the head alone completes the request.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        // Only the first two words matter: "POST /b HTTP/1.1" gives method "POST" and path "/b".
        // The value() calls return an empty array when a word is absent.
        const QList<QByteArray> words = head.split(' ');
        const QByteArray method = words.value(0);
        const QByteArray path = words.value(1);
        const QByteArray body = buffer.mid(end + 4, length);
        // The method, path and body are already copies here, so clearing the buffer does not touch
        // them.
        buffer.clear();
        // The request is recorded before the "/drop" branch, so dropped requests are counted as
        // well.
        requests << QString::fromLatin1(method + ' ' + path);

        if (path == "/drop") {
            socket->abort();
            return;
        }
        int status = 200;
        QByteArray reply = method + ' ' + body;
        int delayMs = 0;
        if (path.startsWith("/status/"))
            status = path.mid(8).toInt();
        else if (path == "/slow")
            delayMs = 2000;
        const QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
            + QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
        // The client may hang up during the delay, and a disconnected socket deletes itself. The
        // QPointer then reads as null and the answer is skipped. With the peer as context object,
        // the timer does not fire into a destroyed peer either.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(delayMs, this, [guarded, response] {
            if (guarded) {
                guarded->write(response);
                guarded->disconnectFromHost();
            }
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Turns the event loop until the future finishes, and returns null if that takes longer than
// timeoutMs. When the future holds an exception, result() rethrows it to the caller.
QNetworkReply *replyOf(const QFuture<QNetworkReply *> &future, int timeoutMs = 10000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return nullptr;
    return future.result();
}

} // namespace

class TstKktAsyncHttpReply : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void errorStatusIsAFinishedReply();
    void timeOutFailsWithoutHoldingAPoolThread();
    void methodsAndBodies();
    void droppedPostIsNotSentAgain();
    void callableFromPoolThreads();
    void managerPerThread();
};

// An HTTP error status must not become an exception: the future delivers the reply, and both the
// status and error() can be read from it.
void TstKktAsyncHttpReply::errorStatusIsAFinishedReply()
{
    DeviceHttpPeer peer;
    QNetworkReply *reply = replyOf(AsyncHttpReply::post(QNetworkRequest(peer.url("/status/500")), "{}", false, 5000));
    QVERIFY(reply);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    QCOMPARE(reply->error(), QNetworkReply::InternalServerError);
    reply->deleteLater();

    // A refused connection is a finished reply too.
    QTcpServer closed;
    // Listening and closing at once yields a port number on which nobody listens any more, so the
    // connection is refused.
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    reply = replyOf(AsyncHttpReply::put(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), "x", false, 5000));
    QVERIFY(reply);
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
    reply->deleteLater();
}

void TstKktAsyncHttpReply::timeOutFailsWithoutHoldingAPoolThread()
{
    DeviceHttpPeer peer;
    // Leftover pool work from another test would spoil the zero count checked in the loop below.
    QThreadPool::globalInstance()->waitForDone();
    // The limit is 300 ms and the peer answers after 2000 ms. Finishing under 1500 ms therefore
    // shows that the time-out ended the request, not the late answer.
    const QFuture<QNetworkReply *> future = AsyncHttpReply::post(QNetworkRequest(peer.url("/slow")), "{}", false, 300);
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < 5000) {
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QVERIFY(future.isFinished());
    QVERIFY(clock.elapsed() < 1500);
    // QFAIL returns from the test, so it is reached only if result() did not throw. The catch
    // takes the base type, and the cast then proves that the thrown object is a NetworkException.
    try {
        future.result();
        QFAIL("no time-out");
    } catch (const KktPrintingShared::AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("Время ожидания подключения к серверу истекло"));
        QCOMPARE(e.description(), QString());
        const auto *network = dynamic_cast<const KktPrintingShared::NetworkException *>(&e);
        QVERIFY(network);
        QCOMPARE(network->error(), QNetworkReply::TimeoutError);
        QCOMPARE(network->code(), 1);
        QVERIFY(network->body().isEmpty());
    }
}

void TstKktAsyncHttpReply::droppedPostIsNotSentAgain()
{
    DeviceHttpPeer peer;
    QNetworkReply *reply = replyOf(AsyncHttpReply::post(QNetworkRequest(peer.url("/drop")), "{\"sale\":1}", false, 5000));
    QVERIFY(reply);
    // Deletion waits for the event loop, so error() can still be read on the next line. After
    // qWait() the reply must not be used.
    reply->deleteLater();
    QCOMPARE(reply->error(), QNetworkReply::ContentReSendError);
    // Gives a repeated request time to arrive; a single recorded entry then shows that the POST
    // went out once.
    QTest::qWait(300);
    QCOMPARE(peer.requests, QStringList{"POST /drop"});
}

void TstKktAsyncHttpReply::methodsAndBodies()
{
    DeviceHttpPeer peer;
    // A missing reply becomes "no reply", which matches none of the expected bodies, so the
    // comparison fails instead of dereferencing null.
    const auto bodyOf = [](QNetworkReply *reply) {
        const QByteArray body = reply ? reply->readAll() : QByteArray("no reply");
        if (reply)
            reply->deleteLater();
        return body;
    };
    QCOMPARE(bodyOf(replyOf(AsyncHttpReply::get(QNetworkRequest(peer.url("/a")), false))), QByteArray("GET "));
    QCOMPARE(bodyOf(replyOf(AsyncHttpReply::post(QNetworkRequest(peer.url("/b")), "{\"x\":1}", false, 5000))),
             QByteArray("POST {\"x\":1}"));
    QCOMPARE(bodyOf(replyOf(AsyncHttpReply::put(QNetworkRequest(peer.url("/c")), "p", false, 5000))), QByteArray("PUT p"));
    QCOMPARE(bodyOf(replyOf(AsyncHttpReply::deleteResource(QNetworkRequest(peer.url("/d")), false, 5000))),
             QByteArray("DELETE "));

    // The multipart is passed by address and has to outlive the upload; it stays on the stack
    // while replyOf() waits. Its body contains a generated boundary, so the checks look for the
    // field text instead of comparing everything.
    QHttpMultiPart multi(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"f\"");
    part.setBody("field");
    multi.append(part);
    const QByteArray body = bodyOf(replyOf(AsyncHttpReply::post(QNetworkRequest(peer.url("/e")), &multi, false, 5000)));
    QVERIFY(body.startsWith("POST "));
    QVERIFY(body.contains("field"));
    QCOMPARE(peer.requests, (QStringList{"GET /a", "POST /b", "PUT /c", "DELETE /d", "POST /e"}));
}

void TstKktAsyncHttpReply::callableFromPoolThreads()
{
    DeviceHttpPeer peer;
    const QUrl url = peer.url("/pool");
    // The URL is built on the main thread and captured by value, which keeps the pool thread away
    // from the peer. The outer future finishes when post() returns, the inner one when the reply
    // is there.
    const QFuture<QFuture<QNetworkReply *>> outer = QtConcurrent::run([url] {
        return AsyncHttpReply::post(QNetworkRequest(url), "z", false, 5000);
    });
    QVERIFY(QTest::qWaitFor([&] { return outer.isFinished(); }, 5000));
    QNetworkReply *reply = replyOf(outer.result());
    QVERIFY(reply);
    // The reply lives on the main thread, where its future finished.
    QCOMPARE(reply->thread(), QThread::currentThread());
    QCOMPARE(reply->readAll(), QByteArray("POST z"));
    reply->deleteLater();
}

void TstKktAsyncHttpReply::managerPerThread()
{
    auto *storage = KktPrintingShared::ThreadStorage::instance();
    QVERIFY(storage);
    QNetworkAccessManager *mine = storage->qnam();
    QVERIFY(storage->hasQnam());
    QCOMPARE(storage->qnam(), mine);
    QThread other;
    QNetworkAccessManager *theirs = nullptr;
    // Starts as true so that the test fails if the lambda never runs.
    bool hadBefore = true;
    // The QThread object belongs to the main thread, so an automatic connection would queue the
    // lambda there, where wait() blocks. The direct connection runs it in the new thread, which is
    // what hasQnam() and qnam() must see.
    QObject::connect(&other, &QThread::started, &other, [&] {
        // What the thread writes here is read after wait(), whose join
        // happens inside Qt.
        const auto handBack = handOffScope();
        // Must be asked before qnam(), which brings the thread's manager into being.
        hadBefore = storage->hasQnam();
        theirs = storage->qnam();
        other.quit();
    }, Qt::DirectConnection);
    other.start();
    QVERIFY(other.wait(5000));
    handOffTaken();
    QVERIFY(!hadBefore);
    QVERIFY(theirs && theirs != mine);
}

QTEST_MAIN(TstKktAsyncHttpReply)
#include "tst_kktasynchttpreply.moc"
