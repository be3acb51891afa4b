#pragma once

#include <QEvent>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QSize>

class QKeyEvent;
class QMouseEvent;
class QQuickWindow;
class QWheelEvent;

// Conversions between Qt input events and the JSON messages of the
// remote-control relay. Positions travel on a scale from 0 (left or top
// edge) to 65535 (right or bottom edge) of the window.
//
// Messages come from outside: a position off that scale is taken as the
// nearest edge, so an event never lands outside the window.
class EventFactory
{
    Q_GADGET
public:
    enum EventSource {
        Mouse = 0,
        Keyboard = 1,
        Wheel = 2,
        MouseClick = 1001,
        KeyboardClick = 1002,
        VideoReceiverConnected = 1501,
        VideoReceiverDisconnected = 1502,
        VideoReceiverDisconnected2 = 1503,
        EventReceiverConnected = 1504,
        EventReceiverDisconnected = 1505,
        NotRecognised = 65535,
    };
    Q_ENUM(EventSource)

    static constexpr int scaleMax = 65535;

    EventFactory() = default;

    static EventSource sourceEvent(const QJsonObject &message);
    // The events are the caller's.
    static QMouseEvent *deserializeMouseEvent(const QJsonObject &message, QQuickWindow *window);
    static QKeyEvent *deserializeKeyboardEvent(const QJsonObject &message);
    static QWheelEvent *deserializeWheelEvent(const QJsonObject &message, QQuickWindow *window);
    static QPair<QMouseEvent *, QMouseEvent *> deserializeMouseClick(const QJsonObject &message,
                                                                      QQuickWindow *window);
    static QPair<QKeyEvent *, QKeyEvent *> deserializeKeyboardClick(const QJsonObject &message);
    // A local mouse or key event as a message; any other event gives an
    // empty object.
    static QJsonObject serialize(QEvent *event, QSize windowSize);
};

