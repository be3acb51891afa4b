#pragma once

#include "services/iservice.h"

#include <QJSValue>
#include <QString>

// Interface of the scales service.
class IScaleService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// Scales: an inert service; slots return at once, callbacks are never called.
class ScaleService : public IScaleService
{
    Q_OBJECT
public:
    explicit ScaleService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void edit(QString uuid, QJSValue cb);
    void add();
    void save(bool needCheck, QJSValue cb);
    void remove(QString uuid, QJSValue cb);

Q_SIGNALS:
    void testScaleChanged();
};
