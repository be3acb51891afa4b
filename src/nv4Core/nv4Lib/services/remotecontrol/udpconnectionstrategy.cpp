#include "udpconnectionstrategy.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include "shared/handoff.h"

namespace {
const QByteArray kUdpFrameMagic = QByteArrayLiteral("IMG0");
const QByteArray kUdpViewerNotice = QByteArrayLiteral("PLAY\n");
constexpr int kUdpSendBufferBytes = 4194304;
constexpr int kUdpReceiveBufferBytes = 1048576;
// Longer datagrams are followed by a pause of 1 ms.
constexpr int kUdpPauseAfterBytes = 1000;
} // namespace

UdpConnectionStrategy::UdpConnectionStrategy(QObject *parent)
    : IConnectionStrategy(parent)
{
    m_socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kUdpSendBufferBytes);
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kUdpReceiveBufferBytes);
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpConnectionStrategy::onRegistrationResponse);
    m_sendPool.setMaxThreadCount(1);
    m_lastSend = QtFuture::makeReadyFuture();
}

UdpConnectionStrategy::~UdpConnectionStrategy()
{
    m_stopping.store(true);
    m_lastSend.waitForFinished();
    m_sendPool.waitForDone();
}

void UdpConnectionStrategy::configure(const QString &url, unsigned short port, const QString &, const QString &,
                                      const QString &code)
{
    m_host = QUrl(url).host(QUrl::FullyDecoded);
    // A literal address only: no name is looked up.
    m_address = QHostAddress(m_host);
    m_port = port;
    m_code = code;
}

void UdpConnectionStrategy::initialize()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    const QHostAddress any = m_address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                   : QHostAddress(QHostAddress::AnyIPv4);
    if (!m_socket.bind(any, 0))
        return;
    m_socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kUdpSendBufferBytes);
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kUdpReceiveBufferBytes);
    writeLocked(QByteArrayLiteral("SREG\n") + m_code.toUtf8() + '\n');
    m_connected = true;
    Q_EMIT connected();
}

void UdpConnectionStrategy::onRegistrationResponse()
{
    while (true) {
        QNetworkDatagram datagram;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_socket.hasPendingDatagrams())
                return;
            datagram = m_socket.receiveDatagram();
        }
        // Only the relay's own address and port speak for the relay.
        const bool fromRelay = datagram.senderPort() == int(m_port) && !m_address.isNull()
                               && datagram.senderAddress().isEqual(m_address, QHostAddress::TolerantConversion);
        if (fromRelay && datagram.data().startsWith(kUdpViewerNotice))
            Q_EMIT firstReceiverConnected();
    }
}

QList<QByteArray> UdpConnectionStrategy::chunks(const QByteArray &picture, quint32 frameNumber, quint32 seconds)
{
    const qsizetype count = picture.isEmpty() ? 1 : (picture.size() + chunkSize - 1) / chunkSize;
    QList<QByteArray> out;
    out.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        const qsizetype offset = index * chunkSize;
        const qsizetype n = std::min<qsizetype>(chunkSize, picture.size() - offset);
        QByteArray datagram(headerSize, Qt::Uninitialized);
        char *h = datagram.data();
        memcpy(h, kUdpFrameMagic.constData(), 4);
        qToBigEndian<quint32>(frameNumber, h + 4);
        qToBigEndian<quint16>(quint16(index), h + 8);
        qToBigEndian<quint16>(quint16(count), h + 10);
        qToBigEndian<quint32>(seconds, h + 12);
        if (n > 0)
            datagram.append(picture.constData() + offset, n);
        out << datagram;
    }
    return out;
}

void UdpConnectionStrategy::sendImage(const QByteArray &jpeg)
{
    if (m_stopping.load() || m_sending.exchange(true))
        return;
    m_lastSend = poolRun(&m_sendPool, [this, picture = jpeg] { sendPicture(picture); });
}

void UdpConnectionStrategy::sendPicture(const QByteArray &picture)
{
    // Only one task runs at a time, so the frame number is the task's alone.
    const quint32 frame = m_nextFrame++;
    const auto seconds = quint32(quint64(QDateTime::currentSecsSinceEpoch()) & 0xffffffffu);
    const QList<QByteArray> datagrams = chunks(picture, frame, seconds);
    for (const QByteArray &datagram : datagrams) {
        if (m_stopping.load()) {
            m_sending.store(false);
            return;
        }
        writeLocked(datagram);
        if (datagram.size() > kUdpPauseAfterBytes)
            QThread::msleep(1);
    }
    // Ready for the next picture before anyone hears of this one: a picture
    // offered in answer to imageSent() is sent, never dropped (the pacer
    // would wait for its imageSent() for good).
    m_sending.store(false);
    if (!m_stopping.load())
        Q_EMIT imageSent();
}

qint64 UdpConnectionStrategy::writeLocked(const QByteArray &datagram)
{
    QMutexLocker lock(&m_mutex);
    if (m_address.isNull() || m_socket.state() != QAbstractSocket::BoundState)
        return -1;
    return m_socket.writeDatagram(datagram, m_address, m_port);
}

void UdpConnectionStrategy::cleanup()
{
    m_lastSend.waitForFinished();
    if (!m_code.isEmpty() && m_socket.state() == QAbstractSocket::BoundState)
        writeLocked(QByteArrayLiteral("SFINISH\n") + m_code.toUtf8() + '\n');
    {
        QMutexLocker lock(&m_mutex);
        m_socket.close();
    }
    m_connected = false;
}

bool UdpConnectionStrategy::isConnected() const
{
    return m_connected;
}
