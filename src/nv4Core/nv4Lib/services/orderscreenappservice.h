#pragma once

#include "services/iservice.h"

#include <QJSValue>
#include <QJsonObject>
#include <QString>

// A customer-facing order screen; declared only, no object of it exists.
class OrderScreenAppDevice;
Q_DECLARE_OPAQUE_POINTER(OrderScreenAppDevice *)

// Customer order screens: an inert service; slots return at once, callbacks
// are never called.
class OrderScreenAppService : public IService
{
    Q_OBJECT
public:
    explicit OrderScreenAppService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void add();
    void save(QJSValue cb);
    void remove(QString uuid, QJSValue cb);

private Q_SLOTS:
    void onIsConnectedChanged(OrderScreenAppDevice *device);
    void onFailedConnection(OrderScreenAppDevice *device);
    void onSendItemsToClientApps(QJsonObject content);
    void sendLogoToClientApps();
};
