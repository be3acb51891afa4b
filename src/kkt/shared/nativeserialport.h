#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "kkt/shared/desktopserialport.h"
#include "kkt/shared/serialsubscribe.h"

namespace KktPrintingShared {

// The process-wide serial-port service: the ports of one back end, each with
// at most one subscriber that receives its bytes and error texts. Built on the
// thread that first asks for instance() (the GUI thread), where the ports and
// every subscriber call then run. Opening and subscribing are independent.
// A subscriber must not call subscribe, unsubscribe or close from inside its
// handlers.
class NativeSerialPort : public QObject
{
    Q_OBJECT
public:
    explicit NativeSerialPort(QObject *parent = nullptr);
    ~NativeSerialPort() override;

    static NativeSerialPort *instance();

    QStringList availablePorts() const { return m_backEnd.availablePorts(); }
    bool isOpen(const QString &name) const { return m_backEnd.isOpen(name); }
    bool open(const QString &name, int baudRate) { return m_backEnd.open(name, baudRate); }
    void write(const QString &name, const QByteArray &data) { m_backEnd.write(name, data); }
    QByteArray readLast(const QString &name) const { return m_backEnd.readLast(name); }
    // Hands what the port has received by now to its subscriber before
    // returning. Not from inside a subscriber's handler.
    void readWaiting(const QString &name) { m_backEnd.readWaiting(name); }

    // False, with the callbacks dropped, when the port has a subscriber.
    bool subscribe(const QString &name, std::function<void(const QByteArray &)> readCallback,
                   std::function<void(const QString &)> errorCallback);

    template<typename T>
    bool subscribe(const QString &name, T *object, void (T::*readHandler)(const QByteArray &),
                   void (T::*errorHandler)(const QString &))
    {
        QMutexLocker lock(&m_mutex);
        if (m_subscribers.contains(name))
            return false;
        m_subscribers.insert(name, new SlotSerialSubscribe<T>(object, readHandler, errorHandler));
        return true;
    }

    void unsubscribe(const QString &name);
    // Drops the subscriber and closes the port.
    void close(const QString &name);

private Q_SLOTS:
    void handleReadyRead(QString name, QByteArray data);
    void handleError(QString name, QString message);

private:
    // Guards the subscribers; held while one of them runs.
    QMutex m_mutex;
    QMap<QString, ISerialSubscribe *> m_subscribers;
    DesktopSerialPort m_backEnd;
};

} // namespace KktPrintingShared
