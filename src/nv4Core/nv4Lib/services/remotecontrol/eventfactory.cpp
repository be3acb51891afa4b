#include "eventfactory.h"

#include <QJsonValue>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A JSON number without a fractional part, within 64 bits; otherwise
// `fallback`.
qint64 remoteEventWhole(const QJsonObject &message, QLatin1String key, qint64 fallback = 0)
{
    const QJsonValue value = message.value(key);
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
        return fallback;
    return qint64(d);
}

int remoteEventInt(const QJsonObject &message, QLatin1String key)
{
    return int(remoteEventWhole(message, key));
}

double remoteEventScale(const QJsonObject &message, QLatin1String key)
{
    const QJsonValue value = message.value(key);
    const double d = value.isDouble() ? value.toDouble() : 0.0;
    return std::clamp(d, 0.0, double(EventFactory::scaleMax));
}

struct RemoteMouseFields
{
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    QPointF local;
    QPointF global;
};

RemoteMouseFields remoteMouseFields(const QJsonObject &message, QQuickWindow *window)
{
    RemoteMouseFields f;
    f.button = Qt::MouseButton(remoteEventInt(message, QLatin1String("button")));
    f.buttons = Qt::MouseButtons::fromInt(remoteEventInt(message, QLatin1String("buttons")));
    f.modifiers = Qt::KeyboardModifiers::fromInt(remoteEventInt(message, QLatin1String("modifiers")));
    const double x = remoteEventScale(message, QLatin1String("x"));
    const double y = remoteEventScale(message, QLatin1String("y"));
    f.local = QPointF(window->width() * x / EventFactory::scaleMax, window->height() * y / EventFactory::scaleMax);
    f.global = QPointF(window->mapToGlobal(QPoint(int(f.local.x()), int(f.local.y()))));
    return f;
}

QKeyEvent *remoteKeyEvent(QEvent::Type type, const QJsonObject &message)
{
    return new QKeyEvent(type, remoteEventInt(message, QLatin1String("key")),
                         Qt::KeyboardModifiers::fromInt(remoteEventInt(message, QLatin1String("modifiers"))),
                         message.value(QLatin1String("text")).toString(), false, 1);
}

} // namespace

EventFactory::EventSource EventFactory::sourceEvent(const QJsonObject &message)
{
    const int type = int(remoteEventWhole(message, QLatin1String("type")));
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return Mouse;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Keyboard;
    case QEvent::Wheel:
        return Wheel;
    default:
        return type <= 1000 ? NotRecognised : EventSource(type);
    }
}

QMouseEvent *EventFactory::deserializeMouseEvent(const QJsonObject &message, QQuickWindow *window)
{
    const auto type = QEvent::Type(remoteEventInt(message, QLatin1String("type")));
    const RemoteMouseFields f = remoteMouseFields(message, window);
    return new QMouseEvent(type, f.local, f.global, f.button, f.buttons, f.modifiers,
                           QPointingDevice::primaryPointingDevice());
}

QKeyEvent *EventFactory::deserializeKeyboardEvent(const QJsonObject &message)
{
    return remoteKeyEvent(QEvent::Type(remoteEventInt(message, QLatin1String("type"))), message);
}

QWheelEvent *EventFactory::deserializeWheelEvent(const QJsonObject &message, QQuickWindow *window)
{
    // Whole numbers only; the products are taken in 64 bits.
    const qint64 x = std::clamp<qint64>(remoteEventWhole(message, QLatin1String("x")), 0, scaleMax);
    const qint64 y = std::clamp<qint64>(remoteEventWhole(message, QLatin1String("y")), 0, scaleMax);
    const QPoint local(int(x * window->width() / scaleMax), int(y * window->height() / scaleMax));
    const QPoint global = window->mapToGlobal(local);
    const QPoint pixelDelta(remoteEventInt(message, QLatin1String("delta_x")),
                            remoteEventInt(message, QLatin1String("delta_y")));
    const QPoint angleDelta(remoteEventInt(message, QLatin1String("angle_x")),
                            remoteEventInt(message, QLatin1String("angle_y")));
    const auto phase = Qt::ScrollPhase(remoteEventInt(message, QLatin1String("phase")));
    const bool inverted = message.value(QLatin1String("inverted")).toBool(false);
    return new QWheelEvent(QPointF(local), QPointF(global), pixelDelta, angleDelta, Qt::NoButton,
                           Qt::NoModifier, phase, inverted, Qt::MouseEventNotSynthesized,
                           QPointingDevice::primaryPointingDevice());
}

QPair<QMouseEvent *, QMouseEvent *> EventFactory::deserializeMouseClick(const QJsonObject &message,
                                                                         QQuickWindow *window)
{
    const RemoteMouseFields f = remoteMouseFields(message, window);
    return {new QMouseEvent(QEvent::MouseButtonPress, f.local, f.global, f.button, f.buttons, f.modifiers,
                            QPointingDevice::primaryPointingDevice()),
            new QMouseEvent(QEvent::MouseButtonRelease, f.local, f.global, f.button, f.buttons, f.modifiers,
                            QPointingDevice::primaryPointingDevice())};
}

QPair<QKeyEvent *, QKeyEvent *> EventFactory::deserializeKeyboardClick(const QJsonObject &message)
{
    return {remoteKeyEvent(QEvent::KeyPress, message), remoteKeyEvent(QEvent::KeyRelease, message)};
}

QJsonObject EventFactory::serialize(QEvent *event, QSize windowSize)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint p = mouse->position().toPoint();
        const qint64 w = windowSize.width();
        const qint64 h = windowSize.height();
        return QJsonObject{
            {QStringLiteral("type"), int(event->type())},
            {QStringLiteral("button"), int(mouse->button())},
            {QStringLiteral("buttons"), int(mouse->buttons().toInt())},
            {QStringLiteral("x"), w > 0 ? qint64(p.x()) * scaleMax / w : 0},
            {QStringLiteral("y"), h > 0 ? qint64(p.y()) * scaleMax / h : 0},
            {QStringLiteral("modifiers"), int(mouse->modifiers().toInt())},
        };
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        return QJsonObject{
            {QStringLiteral("type"), int(event->type())},
            {QStringLiteral("key"), key->key()},
            {QStringLiteral("modifiers"), int(key->modifiers().toInt())},
            {QStringLiteral("text"), key->text()},
        };
    }
    default:
        return QJsonObject();
    }
}
