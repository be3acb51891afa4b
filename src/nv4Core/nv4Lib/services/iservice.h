#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The kind of a push notice; senders use the values 0 to 3 and neither the
// service base nor the core interprets them.
enum PushType { PushInfo = 0, PushSuccess = 1, PushWarning = 2, PushError = 3 };
Q_DECLARE_METATYPE(PushType)
Q_DECLARE_METATYPE(std::function<void(bool)>)

// Base of every long-lived worker owned by the application core.
class IService : public QObject
{
    Q_OBJECT
public:
    explicit IService(QObject *parent = nullptr);
    ~IService() override = default;

    // Registers the meta-types the service signals need to cross threads.
    static void registerMetaTypes();

public Q_SLOTS:
    virtual void run() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void error(QString title, QString message);
    void push(PushType type, QString log, bool force = false);
    void request(QString title, QString message, std::function<void(bool)> callback);
};
