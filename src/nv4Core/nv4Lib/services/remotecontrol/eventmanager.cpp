#include "eventmanager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QWheelEvent>

EventManager::EventManager(QList<QEvent::Type> types, QObject *parent)
    : QObject(parent)
    , m_types(std::move(types))
{
}

void EventManager::setQQuickWindow(QQuickWindow *window)
{
    m_window = window;
}

QQuickWindow *EventManager::window() const
{
    return static_cast<QQuickWindow *>(m_window.data());
}

void EventManager::handleRemoteEvent(const QJsonObject &message)
{
    QQuickWindow *window = this->window();
    if (!window)
        return;
    const EventFactory::EventSource source = EventFactory::sourceEvent(message);
    switch (source) {
    case EventFactory::Mouse: {
        QMouseEvent *event = EventFactory::deserializeMouseEvent(message, window);
        if (event->type() == QEvent::MouseMove)
            Q_EMIT remoteMouseMove(event->position().toPoint());
        QCoreApplication::postEvent(window, event);
        break;
    }
    case EventFactory::Keyboard:
        QCoreApplication::postEvent(window, EventFactory::deserializeKeyboardEvent(message));
        break;
    case EventFactory::Wheel:
        QCoreApplication::postEvent(window, EventFactory::deserializeWheelEvent(message, window));
        break;
    case EventFactory::MouseClick: {
        const auto click = EventFactory::deserializeMouseClick(message, window);
        QCoreApplication::postEvent(window, click.first);
        QCoreApplication::postEvent(window, click.second);
        break;
    }
    case EventFactory::KeyboardClick: {
        const auto click = EventFactory::deserializeKeyboardClick(message);
        QCoreApplication::postEvent(window, click.first);
        QCoreApplication::postEvent(window, click.second);
        break;
    }
    case EventFactory::VideoReceiverConnected:
    case EventFactory::VideoReceiverDisconnected:
    case EventFactory::VideoReceiverDisconnected2:
    case EventFactory::EventReceiverConnected:
    case EventFactory::EventReceiverDisconnected:
        Q_EMIT serverEvent(source);
        break;
    default:
        break;
    }
}

bool EventManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_types.contains(event->type()))
        Q_EMIT newEvent(event);
    return QObject::eventFilter(watched, event);
}
