#pragma once

#include <QEvent>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include "eventfactory.h"

class QQuickWindow;

// Posts the remote operator's input into the window as ordinary Qt input
// events and passes on the relay's notices about viewers. Installed as an
// event filter, it reports the local events of the watched types.
class EventManager : public QObject
{
    Q_OBJECT
public:
    explicit EventManager(QList<QEvent::Type> types, QObject *parent = nullptr);

    void setQQuickWindow(QQuickWindow *window);
    QQuickWindow *window() const;
    // Without a window every message is ignored, relay notices included.
    void handleRemoteEvent(const QJsonObject &message);

    // Never consumes the event.
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void newEvent(QEvent *event);
    void remoteMouseMove(QPoint p);
    void serverEvent(EventFactory::EventSource e);

private:
    QList<QEvent::Type> m_types;
    EventFactory m_factory;
    // Forgotten when the window goes.
    QPointer<QWindow> m_window;
};
