/*
 * Routes the back end's signals to the subscriber registered under the port's name; input for a
 * name without one is dropped here. Subscribers are owned by the map and deleted when removed.
 */
#include "kkt/shared/nativeserialport.h"

namespace KktPrintingShared {

NativeSerialPort::NativeSerialPort(QObject *parent)
    : QObject(parent)
{
    connect(&m_backEnd, &ISerialPort::newReadData, this, &NativeSerialPort::handleReadyRead);
    connect(&m_backEnd, &ISerialPort::error, this, &NativeSerialPort::handleError);
}

NativeSerialPort::~NativeSerialPort()
{
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_subscribers);
    m_subscribers.clear();
}

NativeSerialPort *NativeSerialPort::instance()
{
    static NativeSerialPort service;
    return &service;
}

bool NativeSerialPort::subscribe(const QString &name, std::function<void(const QByteArray &)> readCallback,
                                 std::function<void(const QString &)> errorCallback)
{
    QMutexLocker lock(&m_mutex);
    // The first subscriber stays; a second must wait for unsubscribe or close.
    if (m_subscribers.contains(name))
        return false;
    m_subscribers.insert(name, new CallbackSerialSubscribe(std::move(readCallback), std::move(errorCallback)));
    return true;
}

void NativeSerialPort::unsubscribe(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    delete m_subscribers.take(name);
}

void NativeSerialPort::close(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        delete m_subscribers.take(name);
    }
    // Called after the lock is released: from another thread this waits for the port's thread,
    // which may itself be waiting for the mutex in a handler.
    m_backEnd.close(name);
}

void NativeSerialPort::handleReadyRead(QString name, QByteArray data)
{
    // Holding the lock through the call keeps another thread from deleting the subscriber while it
    // runs.
    QMutexLocker lock(&m_mutex);
    if (ISerialSubscribe *subscriber = m_subscribers.value(name))
        subscriber->handleRead(data);
}

void NativeSerialPort::handleError(QString name, QString message)
{
    QMutexLocker lock(&m_mutex);
    if (ISerialSubscribe *subscriber = m_subscribers.value(name))
        subscriber->handleError(message);
}

} // namespace KktPrintingShared
