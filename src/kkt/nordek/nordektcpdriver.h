#pragma once

#include <QTcpSocket>

#include "kkt/nordek/nordekdriver.h"

namespace Nordek {

// A Nordek register on the local network. Every exchange has a connection of
// its own: one attempt of at most 2000 ms, made without blocking the thread;
// the command goes out in pieces of at most 535 bytes (each but the last
// followed by ETB, 0x17); the answer is read whole, up to the end of its
// element, and the connection is closed. An answer longer than 65,535 bytes
// ends the command as a bad frame; a connection that fails or is lost before
// the answer ends it with the time-out answer.
class TcpDriver : public IDriver
{
    Q_OBJECT
public:
    static constexpr int pieceSize = 535;
    static constexpr int maxAnswerBytes = 65535;
    static constexpr int connectTimeoutMs = 2000;

    TcpDriver(const QString &host, int port, QObject *parent = nullptr);
    ~TcpDriver() override;

    // The pieces of a command (Windows-1251, double quotes as apostrophes).
    static QList<QByteArray> makeMessage(const QByteArray &command);
    // Whether the bytes hold a whole answer element: "<NAME .../>" or
    // "<NAME ...>...</NAME>".
    static bool answerComplete(const QByteArray &data);

    QString host() const { return m_host; }
    int port() const { return m_port; }

    bool isConnected() const override;
    bool isNull() const override;
    void connectToKkt() override;
    void disconnectFromKkt() override;
    void write(const QByteArray &command, int length) override;
    qint64 bytesAvailable() const override;
    qint64 read(char *buffer, qint64 maxSize) override;
    QByteArray readAll() override;
    int askTimeout() const override { return connectTimeoutMs; }

protected:
    void abandonExchange() override;
    QByteArray takeUnread() override;
    void readWaiting() override;

private Q_SLOTS:
    void errorSocket();

private:
    void beginConnect();
    void onSocketConnected();
    void onSocketData();
    void onSocketGone();
    void connectFailed();
    void writePieces();
    void closeOwn(bool abort);

    QTcpSocket *socket = nullptr;
    QString m_host;
    int m_port = 0;
    QTimer m_connectTimer;
    // The pieces of the command waiting for its connection.
    QList<QByteArray> m_pieces;
    QByteArray m_received;
    QByteArray m_answer;
    // Set while this driver closes the socket itself.
    bool m_ownClose = false;
};

} // namespace Nordek
