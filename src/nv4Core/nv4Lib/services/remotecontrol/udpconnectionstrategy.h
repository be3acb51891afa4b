#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QMutex>
#include <QThreadPool>
#include <QUdpSocket>

#include <atomic>

#include "iconnectionstrategy.h"

// The relay's own datagram protocol. The transport registers with
// "SREG\n<code>\n", cuts each picture into chunks of at most 1200 bytes, each
// behind a 16-byte header ("IMG0", frame number, chunk index, chunk count,
// Unix seconds; big-endian), and says goodbye with "SFINISH\n<code>\n". A
// datagram from the relay that begins with "PLAY\n" reports a viewer.
//
// Pictures are written by a task on a one-thread pool of the transport's
// own (it pauses 1 ms after each long datagram), one picture at a time; a
// picture offered while the last one is still going out is dropped. The last
// one has gone out once its last datagram is written, before imageSent(). The
// socket is used under the mutex, which the task takes per datagram. The
// destructor, with or without cleanup(), has a running task stop after the
// datagram in hand and waits for it.
class UdpConnectionStrategy : public IConnectionStrategy
{
    Q_OBJECT
public:
    static constexpr int chunkSize = 1200;
    static constexpr int headerSize = 16;

    explicit UdpConnectionStrategy(QObject *parent = nullptr);
    ~UdpConnectionStrategy() override;

    void configure(const QString &url, unsigned short port, const QString &token, const QString &videoUrl,
                   const QString &code) override;
    void initialize() override;
    void sendImage(const QByteArray &jpeg) override;
    void cleanup() override;
    bool isConnected() const override;

    // The datagrams of one picture (the header and payload of each chunk).
    static QList<QByteArray> chunks(const QByteArray &picture, quint32 frameNumber, quint32 seconds);

private Q_SLOTS:
    void onRegistrationResponse();

private:
    void sendPicture(const QByteArray &picture);
    qint64 writeLocked(const QByteArray &datagram);

    QMutex m_mutex;
    QFuture<void> m_lastSend;
    QUdpSocket m_socket;
    QString m_host;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_code;
    quint32 m_nextFrame = 1;
    bool m_connected = false;
    std::atomic<bool> m_stopping{false};
    // A picture is going out (set by sendImage, cleared by the task).
    std::atomic<bool> m_sending{false};
    QThreadPool m_sendPool;
};
