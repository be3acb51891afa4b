#pragma once

#include <QObject>
#include <QString>

// A frame transport of a remote-control room: carries the JPEG pictures of
// the screen to the relay and reports the relay's side of the video link.
// The service constructs it, calls configure(), connects its signals, calls
// initialize(), feeds it pictures, and finally calls cleanup() and deletes it.
class IConnectionStrategy : public QObject
{
    Q_OBJECT
public:
    explicit IConnectionStrategy(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~IConnectionStrategy() override = default;

    // The relay's URL ("host"), its UDP port, the API token, the room's video
    // URL ("ws_video") and the room code ("code").
    virtual void configure(const QString &url, unsigned short port, const QString &token,
                           const QString &videoUrl, const QString &code) = 0;
    // Opens the link.
    virtual void initialize() = 0;
    // Sends one picture, or drops it when the link cannot take it now.
    virtual void sendImage(const QByteArray &jpeg) = 0;
    // Closes the link.
    virtual void cleanup() = 0;
    virtual bool isConnected() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void errorOccurred(QString error);
    // One picture has been written.
    void imageSent();
    // The relay reports that a viewer has joined.
    void firstReceiverConnected();
};
