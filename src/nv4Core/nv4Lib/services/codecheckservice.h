#pragma once

#include "flows/flowresult.h"
#include "services/iservice.h"

#include <QJsonObject>
#include <QPromise>
#include <QSharedPointer>

// Interface of the marking-code check service.
class ICodeCheckService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// Marking-code checks: an inert service. It declares the request for a new
// receipt item, which the core connects to its "create_receipt_item" slot,
// but never emits it.
class CodeCheckService : public ICodeCheckService
{
    Q_OBJECT
public:
    explicit CodeCheckService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

Q_SIGNALS:
    void addReceitItem(QSharedPointer<QPromise<FlowResult>> promise, QJsonObject data);
};
