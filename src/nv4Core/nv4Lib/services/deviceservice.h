#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJSValue>
#include <QString>

// Device tests and raw queries: an inert service outside the services record.
class DeviceService : public IService
{
    Q_OBJECT
public:
    explicit DeviceService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void launchTest(QJSValue cb);
    // Runs no SQL; the future is already finished.
    QFuture<void> executeSqlQuery(QString query);
};
